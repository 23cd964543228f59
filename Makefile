# The whole set-up is `make run` or `make test` on a fresh Debian 12 machine.
BUILD ?= build
JOBS  ?= $(shell nproc)
DEMO  ?= demo

.PHONY: run test build bench bootstrap configure clean

bootstrap:
	@scripts/bootstrap

$(BUILD)/build.ninja:
	@cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null

configure: bootstrap $(BUILD)/build.ninja

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

# Most test runs wait on frames, child processes and timeouts more than they
# compute: up to two runs a core (at most four more than the cores) keep the
# processors busy.
TEST_JOBS ?= $(shell j=$(JOBS); echo $$(( j * 2 < j + 4 ? j * 2 : j + 4 )))
test: build
	@cd $(BUILD) && ctest --output-on-failure -j $(TEST_JOBS) --timeout 600

# The three programs and what they link, not the tests and benchmarks.
PROGRAMS = halvern-play halvernplay halvern-agent
run: configure
	@echo "make run: building $(PROGRAMS) in $(BUILD)/ (make test builds and runs the tests)"
	@cmake --build $(BUILD) -j $(JOBS) --target $(PROGRAMS)
	@scripts/run-demo $(BUILD) $(DEMO)

# Every benchmark runs even when one fails; the target fails if any did.
# The glTF import benchmark also imports Debian's sample models, and the
# CPU-device frame is measured against vkcube and Godot 3; only `make bench`
# installs them.
BENCH_PACKAGES = assimp-testmodels vulkan-tools godot3
bench: build
	@[ "$$(dpkg-query -W -f='$${db:Status-Status}\n' $(BENCH_PACKAGES) 2>/dev/null | grep -cx installed)" -eq $(words $(BENCH_PACKAGES)) ] || { \
	  sudo=$$([ "$$(id -u)" -eq 0 ] || echo sudo); \
	  install() { $$sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends $(BENCH_PACKAGES) >/dev/null 2>&1; }; \
	  install || { $$sudo apt-get update -qq >/dev/null 2>&1; install; } || \
	  echo "bench: could not install $(BENCH_PACKAGES); the real-world glTF set, the vkcube floor and the Godot 3 peer are skipped" >&2; }
	@status=0; for b in $(BUILD)/bench/bench_*; do \
	  [ -f "$$b" ] && [ -x "$$b" ] || continue; \
	  echo "== $$b"; "$$b" || status=1; \
	done; exit $$status

clean:
	rm -rf $(BUILD)
