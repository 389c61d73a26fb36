# Drives CMake; the build itself lives in build/. Each target first installs the Debian packages
# it needs that are missing (tools/install-deps; a few dpkg queries when none is).
BUILD ?= build
CMAKE_FLAGS ?= -DCMAKE_BUILD_TYPE=Release

.PHONY: all configure build run test bench clean
# One build directory: two targets must not configure it at once.
.NOTPARALLEL:

all: build

configure:
	tools/install-deps test
	cmake -S . -B $(BUILD) -DGEP_BUILD_TESTS=ON -DGEP_BUILD_STUDY=ON $(CMAKE_FLAGS)

build: configure
	cmake --build $(BUILD) -j 2

# Only the program, so a first run starts as soon as it is built; without the tests, so that it
# needs only the packages of the program (no study rooms either).
run:
	tools/install-deps run
	cmake -S . -B $(BUILD) -DGEP_BUILD_TESTS=OFF -DGEP_BUILD_STUDY=OFF $(CMAKE_FLAGS)
	cmake --build $(BUILD) -j 2 --target gep
	./$(BUILD)/gep

test: build
	ctest --test-dir $(BUILD) --output-on-failure -j 2

bench:
	tools/install-deps test
	cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DGEP_BUILD_TESTS=OFF -DGEP_BUILD_BENCHMARKS=ON
	cmake --build build-bench -j 2 --target gep_bench
	./build-bench/bench/gep_bench

clean:
	rm -rf $(BUILD) build-bench build-asan build-fuzz
