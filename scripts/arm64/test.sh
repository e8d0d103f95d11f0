#!/usr/bin/env bash
# Runs the README's ./test.sh on Debian 12 arm64: in a minimal root made once
# with debootstrap under build/arm64/root, run by qemu-user-static through
# binfmt. The source is copied into the root; its build stays there, so a
# second run builds only what changed.
#
# Emulation is 10-16 times slower than the host: the tests' waits are scaled
# (QUILLET_TEST_WAIT_SCALE) and Qt Test and ctest get more time; nothing is
# asserted less.
set -euo pipefail
cd "$(dirname "$0")/../.."
./scripts/setup-debian.sh qemu-user-static binfmt-support debootstrap

if [ ! -e /proc/sys/fs/binfmt_misc/qemu-aarch64 ]; then
  [ -e /proc/sys/fs/binfmt_misc/register ] || mount -t binfmt_misc binfmt_misc /proc/sys/fs/binfmt_misc
  update-binfmts --enable qemu-aarch64
fi

root=build/arm64/root
if [ ! -f "$root/.made" ]; then
  rm -rf "$root"
  mkdir -p "$(dirname "$root")"
  debootstrap --arch=arm64 --variant=minbase bookworm "$root" http://deb.debian.org/debian
  touch "$root/.made"
fi
cp /etc/resolv.conf "$root/etc/resolv.conf"

# The source as it is in this tree, beside the root's own build of it. Only
# files whose content changed are replaced, and they get the time of the
# copy, so that the root's build sees every change (an edit can be older
# than the root's last build) and rebuilds nothing else.
src="$root/quillet"
stage="$root/quillet.stage"
rm -rf "$stage"
mkdir -p "$src" "$stage"
tar --exclude=./build --exclude=./.git -cf - . | tar -xf - -C "$stage"
(cd "$stage" && find . -type f) | while IFS= read -r f; do
  if ! cmp -s "$stage/$f" "$src/$f"; then
    mkdir -p "$(dirname "$src/$f")"
    cp "$stage/$f" "$src/$f"
  fi
done
(cd "$src" && find . -path ./build -prune -o -type f -print) | while IFS= read -r f; do
  [ -e "$stage/$f" ] || rm -f "$src/$f"
done
rm -rf "$stage"

mounted=()
unmount() {
  for ((i = ${#mounted[@]} - 1; i >= 0; i--)); do umount -l "${mounted[$i]}" || true; done
}
trap unmount EXIT
mountIn() { # type-or-bind source target
  mkdir -p "$root/$3"
  if [ "$1" = bind ]; then mount --bind "$2" "$root/$3"; else mount -t "$1" "$2" "$root/$3"; fi
  mounted+=("$root/$3")
}
mountIn proc proc proc
mountIn bind /dev dev
mountIn bind /dev/pts dev/pts
mountIn tmpfs tmpfs dev/shm

chroot "$root" /usr/bin/env -i HOME=/root LANG=C.UTF-8 TERM=dumb \
  QUILLET_TEST_WAIT_SCALE="${QUILLET_TEST_WAIT_SCALE:-16}" \
  PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
  bash -c '
    set -euo pipefail
    cd /quillet
    ./scripts/setup-debian.sh
    gcc -shared -fPIC -O2 -o /usr/local/lib/no_pidfd.so scripts/arm64/no_pidfd.c -ldl
    export LD_PRELOAD=/usr/local/lib/no_pidfd.so
    export QTEST_FUNCTION_TIMEOUT=3600000
    ./test.sh --timeout 7200 "$@"
  ' arm64 "$@"
