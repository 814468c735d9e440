# Entry points for people and CI; see README.md.
BUILD_DIR ?= build
JOBS ?= $(shell nproc)

.PHONY: setup configure build test demo install package sanitize clean

setup:
	@bash scripts/setup

configure: setup
	@cmake -S . -B $(BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null

build: configure
	@cmake --build $(BUILD_DIR) -j $(JOBS)

test: build
	@cd $(BUILD_DIR) && ctest --output-on-failure -j $(JOBS)

# The main job: render the built-in demo through the compressor.
demo: build
	@$(BUILD_DIR)/tools/vornik-render --demo demo-output
	@echo "Listen to demo-output/demo-in.wav and demo-output/demo-out.wav; demo-output/demo.png shows the run."

sanitize: setup
	@bash scripts/sanitize

# Without PREFIX: the plug-ins into ~/.vst3 and ~/.lv2 for this user. With PREFIX (and DESTDIR
# to stage): everything into the standard folders under it.
install: build
ifdef PREFIX
	@DESTDIR="$(DESTDIR)" cmake --install $(BUILD_DIR) --prefix "$(PREFIX)"
else
	@bash scripts/install-plugins $(BUILD_DIR)
endif

# A Debian package in $(BUILD_DIR): vornik_<version>_<arch>.deb.
package: build
	@cd $(BUILD_DIR) && cpack -G DEB

clean:
	@rm -rf $(BUILD_DIR)
