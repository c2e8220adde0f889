BUILD ?= build/dev
NODE := $(shell command -v node)

.PHONY: all test clean

all: $(BUILD)/build.ninja
	cmake --build $(BUILD) -j2

$(BUILD)/build.ninja: CMakeLists.txt
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Debug

test: all
	ctest --test-dir $(BUILD) -L unit --output-on-failure

clean:
	rm -rf $(BUILD)
