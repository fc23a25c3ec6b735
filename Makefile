# The two commands of the README. Both install what is missing first.
#   make run [FILE=name]   build and start the editor
#   make test              build and run every test (plain, sanitizer and fuzz builds)
#   make test-windows      cross-build for Windows, run the portable tests and vi.exe under wine
#   make install           install as PREFIX/bin/pembit (DESTDIR honoured; INSTALL_VI_LINKS=ON adds vi and view)
#   make package           build/pembit_<version>_<arch>.deb
FILE ?=
JOBS ?= 2
PREFIX ?= /usr/local
DESTDIR ?=
INSTALL_VI_LINKS ?= OFF

.PHONY: setup build run test test-windows bench clean installable install package

setup:
	bash scripts/setup.sh

build: setup
	cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
	ninja -C build -j$(JOBS) vi

# What installing and the package hold: the program under its installed name,
# the manual page and the package's changelog.
installable: setup
	cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DINSTALL_VI_LINKS=$(INSTALL_VI_LINKS)
	ninja -C build -j$(JOBS) pembit_program manpage changelog

install: installable
	DESTDIR="$(DESTDIR)" cmake --install build --prefix "$(PREFIX)" --strip

package: installable
	cd build && cpack -G DEB

run: build
	./build/vi $(FILE)

test: setup
	bash scripts/test.sh

test-windows:
	bash scripts/test_windows.sh build-win

bench: setup
	cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
	ninja -C build -j$(JOBS)
	bash scripts/bench.sh

clean:
	rm -rf build build-asan build-tsan build-fuzz build-win
