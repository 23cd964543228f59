# The cluster hierarchy of a 1,000,000-triangle mesh against the meshlet
# build of the same mesh alone.
find_package(meshoptimizer REQUIRED)
hv_bench(cluster_lod DEPS hv::render meshoptimizer::meshoptimizer)
