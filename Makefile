# The two commands of the README. Both install what is missing first.
#   make run [FILE=name]   build and start the editor
#   make test              build and run every test (plain, sanitizer and fuzz builds)
FILE ?=
JOBS ?= 2

.PHONY: setup build run test bench clean

setup:
	bash scripts/setup.sh

build: setup
	cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
	ninja -C build -j$(JOBS) vi

run: build
	./build/vi $(FILE)

test: setup
	bash scripts/test.sh

bench: setup
	cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
	ninja -C build -j$(JOBS)
	bash scripts/bench.sh

clean:
	rm -rf build build-asan build-tsan build-fuzz
