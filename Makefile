# Entry points for people and CI; see README.md.
BUILD_DIR ?= build
JOBS ?= $(shell nproc)

.PHONY: setup configure build test demo install clean

setup:
	@bash scripts/setup

configure: setup
	@cmake -S . -B $(BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null

build: configure
	@cmake --build $(BUILD_DIR) -j $(JOBS)

test: build
	@cd $(BUILD_DIR) && ctest --output-on-failure -j $(JOBS)

install: build
	@bash scripts/install-plugins $(BUILD_DIR)

clean:
	@rm -rf $(BUILD_DIR)
