# Entry points for people and CI; see README.md.
BUILD_DIR ?= build
JOBS ?= $(shell nproc)
# Who builds the Debian package (make package MAINTAINER="Name <address>"); empty: the placeholder.
MAINTAINER ?=

CONFIGURE = cmake -S . -B $(BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Release \
	$(if $(MAINTAINER),-DVORNIK_PACKAGE_MAINTAINER="$(MAINTAINER)")

.PHONY: setup configure build test demo install uninstall package sanitize clean

setup:
	@bash scripts/setup

configure: setup
	@$(CONFIGURE) >/dev/null

build: configure
	@cmake --build $(BUILD_DIR) -j $(JOBS)

# The tests and benchmarks are built whenever their libraries are there; here they must be.
test: setup
	@$(CONFIGURE) -DVORNIK_BUILD_TESTS=ON -DVORNIK_BUILD_BENCHMARKS=ON >/dev/null
	@cmake --build $(BUILD_DIR) -j $(JOBS)
	@cd $(BUILD_DIR) && ctest --output-on-failure -j $(JOBS)

# The main job: render the built-in demo through the compressor. Sets up and builds only what
# the renderer needs.
demo:
	@bash scripts/setup demo
	@$(CONFIGURE) >/dev/null
	@cmake --build $(BUILD_DIR) -j $(JOBS) --target vornik-render
	@$(BUILD_DIR)/tools/vornik-render --demo demo-output --force
	@echo "Listen to demo-output/demo-in.wav and demo-output/demo-out.wav; demo-output/demo.png shows the run."

sanitize: setup
	@bash scripts/sanitize

# Without PREFIX: the plug-ins into ~/.vst3, ~/.lv2 and ~/.clap for this user. With PREFIX (and
# DESTDIR to stage): everything into the standard folders under it.
install: build
ifdef PREFIX
	@DESTDIR="$(DESTDIR)" cmake --install $(BUILD_DIR) --prefix "$(PREFIX)"
else
	@bash scripts/install-plugins $(BUILD_DIR)
endif

# Removes what install put in place: the same list, read back from the build's install manifest
# (with PREFIX), or the plug-ins from the user's folders.
uninstall:
ifdef PREFIX
	@bash scripts/uninstall "$(BUILD_DIR)" "$(PREFIX)" "$(DESTDIR)"
else
	@bash scripts/install-plugins --remove $(BUILD_DIR)
endif

# A Debian package in $(BUILD_DIR): vornik_<version>_<arch>.deb.
package: build
	@cd $(BUILD_DIR) && cpack -G DEB

clean:
	@rm -rf $(BUILD_DIR)
