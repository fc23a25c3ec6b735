# The two commands of the README. Both install what is missing first.
#   make run [FILE=name]   build and start the editor
#   make test              build and run every test (plain, sanitizer and fuzz builds)
#   make test-windows      cross-build for Windows, run the portable tests and vi.exe under wine
FILE ?=
JOBS ?= 2

.PHONY: setup build run test test-windows bench clean

setup:
	bash scripts/setup.sh

build: setup
	cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
	ninja -C build -j$(JOBS) vi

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
