# glTF import (buffer data per second) and the vertex bake (time per
# 100,000 vertices); the real-world set comes from Debian's
# assimp-testmodels, which `make bench` installs.
hv_bench(gltf_import DEPS hv::asset)
