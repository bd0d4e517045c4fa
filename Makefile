# The two commands of the README:
#   make run    builds velmora-setup and runs its main job
#   make test   installs what is missing, builds, and runs every test
BUILD ?= build
JOBS ?= $(shell nproc)

.PHONY: deps build run test
deps:
	bash tools/deps.sh

build: deps
	cmake -S . -B $(BUILD)
	cmake --build $(BUILD) -j $(JOBS)

run: build
	bash tools/run.sh $(BUILD)

test: build
	bash tools/test.sh $(BUILD)
