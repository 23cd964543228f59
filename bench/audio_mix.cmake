hv_bench(audio_mix DEPS hv::audio)
