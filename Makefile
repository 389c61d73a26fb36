# Drives CMake; the build itself lives in build/.
BUILD ?= build
CMAKE_FLAGS ?= -DCMAKE_BUILD_TYPE=Release

.PHONY: all configure build run test bench clean

all: build

configure:
	cmake -S . -B $(BUILD) $(CMAKE_FLAGS)

build: configure
	cmake --build $(BUILD) -j 2

# Only the program, so a first run starts as soon as it is built.
run: configure
	cmake --build $(BUILD) -j 2 --target gep
	./$(BUILD)/gep

test: build
	ctest --test-dir $(BUILD) --output-on-failure -j 2

bench:
	cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DGEP_BUILD_TESTS=OFF -DGEP_BUILD_BENCHMARKS=ON
	cmake --build build-bench -j 2 --target gep_bench
	./build-bench/bench/gep_bench

clean:
	rm -rf $(BUILD) build-bench build-asan build-fuzz
