# The main thread's CPU per VR frame (both eyes, the stand-in OpenXR
# runtime) against the same scene's flat frame, under Xvfb with lavapipe;
# goal: at most 1.3 x the flat frame's.
find_program(HV_BENCH_XVFB_RUN xvfb-run REQUIRED)
hv_bench(vr_frame DEPS hv::shell LAUNCHER ${HV_BENCH_XVFB_RUN} -a -s "-screen 0 1600x1200x24")
target_compile_definitions(bench_vr_frame PRIVATE HV_XR_STANDIN_MANIFEST="${HV_XR_STANDIN_MANIFEST}")
add_dependencies(bench_vr_frame hv_xr_standin)
