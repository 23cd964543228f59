extends Spatial
# Places the sun as the starter's scene does and flies the camera as
# `halvern-play --bench` does (30 m out, 10 m up, circling the origin at 0.3
# radians a second, looking at it), and times the frames as the benchmark
# does: from one second after the start for HV_GODOT_SECONDS seconds (4 when
# unset), printed as "frame ms: <mean> (<frames> frames)" before the program
# quits. Godot compiles its shaders when they are first drawn, so the timing
# begins no sooner than the twentieth frame, as the starter's begins after
# its pipelines are made.

const WARM_FRAMES = 20

var seconds = 4.0
var start_usec = 0
var first_usec = -1
var drawn = 0
var frames = 0
var time = 0.0

func _ready():
	start_usec = OS.get_ticks_usec()
	var asked = OS.get_environment("HV_GODOT_SECONDS")
	if asked != "":
		seconds = float(asked)
	# Toward the sun (0.4, 0.8, 0.3): the light shines the other way.
	$Sun.look_at_from_position(Vector3.ZERO, -Vector3(0.4, 0.8, 0.3), Vector3.UP)
	fly(0.0)

func fly(t):
	$Camera.look_at_from_position(Vector3(30 * cos(0.3 * t), 10, 30 * sin(0.3 * t)), Vector3.ZERO, Vector3.UP)

func _process(delta):
	time += delta
	fly(time)
	var now = OS.get_ticks_usec()
	var age = (now - start_usec) / 1000000.0
	drawn += 1
	if age < 1.0 or drawn < WARM_FRAMES:
		return
	if first_usec < 0:
		first_usec = now
		return
	frames += 1
	if now - first_usec >= seconds * 1000000.0:
		print("frame ms: %.3f (%d frames)" % [(now - first_usec) / 1000.0 / frames, frames])
		get_tree().quit()
