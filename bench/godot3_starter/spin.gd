extends MeshInstance
# The starter's torus (16 rings of 48 columns, radii 0.35 and 0.15), which
# Godot 3 has no primitive for, turning 90 degrees a second as spin.luau does.

export var speed = 90.0

func _ready():
	var tool = SurfaceTool.new()
	tool.begin(Mesh.PRIMITIVE_TRIANGLES)
	for r in range(17):
		var phi = r / 16.0 * TAU
		for c in range(49):
			var th = c / 48.0 * TAU
			var ring = 0.35 + 0.15 * sin(phi)
			tool.add_uv(Vector2(c / 48.0, r / 16.0))
			tool.add_normal(Vector3(sin(phi) * cos(th), cos(phi), sin(phi) * sin(th)))
			tool.add_vertex(Vector3(cos(th) * ring, 0.15 * cos(phi), sin(th) * ring))
	for r in range(16):
		for c in range(48):
			var a = r * 49 + c
			var b = a + 49
			for i in [a, b, a + 1, a + 1, b, b + 1]:
				tool.add_index(i)
	mesh = tool.commit()

func _process(delta):
	rotate_y(deg2rad(speed * delta))
