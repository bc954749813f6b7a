# shellcheck shell=bash
# Sourced by the 64-bit ARM scripts (scripts/arm64.sh, scripts/arm64-check.sh).

# How a program of build-arm64/ runs here: qemu-user, on the multiarch arm64
# loader and libraries (the toolchain file gives CTest the same; it says why
# not with -L /usr/aarch64-linux-gnu).
arm64_emulator=(qemu-aarch64)

# The core libraries' test programs that run under emulation: the frame
# buffer, the rasterizer, the engine, the scene, the JPEG decoder and the
# archive loader. Each test carries its program's name as a label. (Tests
# that start the program or a tool as a child process are left out: without
# binfmt_misc a child cannot be an arm64 program.)
arm64_core_targets=(display_tests kelvra_raster_tests vek3DeTest vek3DePictureTest kelvra_scene_tests
                    jpeg_decoder_test load_resources_test)
arm64_core_tests="^($(IFS='|'; echo "${arm64_core_targets[*]}"))\$"
