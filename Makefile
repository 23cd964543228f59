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

test: build
	@cd $(BUILD) && ctest --output-on-failure -j $(JOBS) --timeout 600

run: build
	@scripts/run-demo $(BUILD) $(DEMO)

# Every benchmark runs even when one fails; the target fails if any did.
bench: build
	@status=0; for b in $(BUILD)/bench/bench_*; do \
	  [ -f "$$b" ] && [ -x "$$b" ] || continue; \
	  echo "== $$b"; "$$b" || status=1; \
	done; exit $$status

clean:
	rm -rf $(BUILD)
