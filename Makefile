# Front door: `make test` is what CI runs; `make demo` shows the module at work.
JOBS ?= $(shell nproc)
DEV_DIR := build/dev
REL_DIR := build/release
FUZZ_DIR := build/fuzz

.PHONY: all deps configure build test demo demo-postgres bench fuzz format clean

all: build

deps:
	@bash scripts/install-deps.sh

$(DEV_DIR)/build.ninja:
	cmake --preset dev

configure: deps $(DEV_DIR)/build.ninja

build: configure
	cmake --build $(DEV_DIR) -j $(JOBS)

test: build
	cd $(DEV_DIR) && ctest --output-on-failure -j $(JOBS) --timeout 600

$(REL_DIR)/build.ninja:
	cmake --preset release

# The build's steps go to a log, shown only when the build fails.
demo: deps $(REL_DIR)/build.ninja
	@echo "demo: building the release programs in $(REL_DIR) (log: $(REL_DIR)/build.log)"
	@cmake --build $(REL_DIR) -j $(JOBS) >$(REL_DIR)/build.log 2>&1 || { cat $(REL_DIR)/build.log; echo "demo: the build failed; its log is above" >&2; exit 1; }
	bash scripts/demo.sh $(REL_DIR)

# The same demo with the host's databases on a throwaway PostgreSQL server.
demo-postgres: deps $(REL_DIR)/build.ninja
	cmake --build $(REL_DIR) -j $(JOBS)
	bash scripts/demo-postgres.sh $(REL_DIR)

bench: deps $(REL_DIR)/build.ninja
	cmake --build $(REL_DIR) -j $(JOBS)
	bash scripts/bench.sh $(REL_DIR)

# Pictures of the windows for the README, into docs/screenshots: finora-host walks them by
# scripts on Qt's offscreen platform, so no display is needed.
.PHONY: screenshots
screenshots: deps $(REL_DIR)/build.ninja
	cmake --build $(REL_DIR) -j $(JOBS) --target finora-host finora-cloud
	bash scripts/screenshots.sh $(REL_DIR) docs/screenshots

$(FUZZ_DIR)/build.ninja:
	cmake --preset fuzz

fuzz: deps $(FUZZ_DIR)/build.ninja
	cmake --build $(FUZZ_DIR) -j $(JOBS)
	bash scripts/fuzz.sh $(FUZZ_DIR) $(FUZZ_SECONDS)

format:
	git ls-files '*.cpp' '*.h' | xargs clang-format -i

clean:
	rm -rf build
