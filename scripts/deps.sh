#!/usr/bin/env bash
# Installs the build tools, libraries and test oracles (Debian; run as root).
set -euo pipefail
export DEBIAN_FRONTEND=noninteractive
apt-get update -qq
apt-get install -y -qq g++ cmake make zlib1g-dev liblzma-dev libbz2-dev xz-utils bzip2 libgtest-dev cadical libcadical-dev picosat clang libclang-rt-14-dev gnuplot-nox \
  pybind11-dev python3-pybind11 python3-pytest python3-dev pkg-config >/dev/null
