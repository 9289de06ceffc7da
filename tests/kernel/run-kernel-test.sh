#!/usr/bin/env bash
# Boots Debian's own kernel under QEMU and runs tests/kernel/guest-tests.sh in it, as root, on
# this machine's root file system (shared read-only over 9p, with a writable overlay on top).
# The guest reports back through a second, writable 9p share; a guest that does not end by
# the deadline is killed and reported.
#
#   tests/kernel/run-kernel-test.sh BUILD_DIR
#
# Environment: KVM=1 uses /dev/kvm (default: software emulation, which always works here),
# DEADLINE=seconds for the guest (default 450), KERNEL_TEST_ONLY=pattern runs only the guest
# checks whose name contains it, KERNEL_TEST_REPEAT=N each of them N times.
set -euo pipefail

build=$(realpath "${1:?usage: $0 BUILD_DIR}")
source=$(realpath "$(dirname "$0")/../..")
cache=$build/kernel-test/cache
work=$build/kernel-test/run
deadline=${DEADLINE:-450}

say() { echo "kernel-test: $*"; }

# --- Debian's kernel package and its modules, fetched once into the cache.
fetch_kernel() {
    local vmlinuz
    vmlinuz=$(ls "$cache"/root/boot/vmlinuz-* 2>/dev/null | head -1 || true)
    [ -n "$vmlinuz" ] && return 0
    say "fetching linux-image-amd64 with apt-get download"
    rm -rf "$cache" && mkdir -p "$cache/debs"
    # apt's download user must be able to write there.
    chmod 777 "$cache/debs"
    (cd "$cache/debs" && apt-get download -q linux-image-amd64)
    local image
    image=$(dpkg-deb -f "$cache"/debs/linux-image-amd64_*.deb Depends |
        tr ',|' '\n\n' | sed -n 's/^ *\(linux-image-[0-9][^ ]*\).*/\1/p' | head -1)
    [ -n "$image" ] || { say "linux-image-amd64 names no versioned kernel package"; exit 1; }
    (cd "$cache/debs" && apt-get download -q "$image")
    dpkg-deb -x "$cache"/debs/"$image"_*.deb "$cache/root"
}

# --- A small initramfs: static busybox, the modules and their dependencies, and an init.
make_initramfs() {
    local release=$1 tree=$work/initramfs
    rm -rf "$tree" && mkdir -p "$tree"/{bin,dev,proc,sys,newroot,results,lib/modules}
    cp /bin/busybox "$tree/bin/busybox"
    depmod -b "$cache/root" "$release"
    : > "$tree/modules"
    local wanted="virtio_pci 9pnet_virtio 9p overlay configfs uhid usbhid hid-generic dummy_hcd
                  libcomposite usb_f_hid cuse i2c-dev i2c-stub"
    local m path name
    for m in $wanted; do
        modprobe -d "$cache/root" -S "$release" --show-depends "$m" | awk '$1 == "insmod" {print $2}' |
            while read -r path; do
                name=$(basename "$path")
                name=${name%.xz}
                name=${name%.zst}
                [ -e "$tree/lib/modules/$name" ] && continue
                case $path in
                *.xz) xz -dc "$path" > "$tree/lib/modules/$name" ;;
                *.zst) zstd -qdc "$path" > "$tree/lib/modules/$name" ;;
                *) cp "$path" "$tree/lib/modules/$name" ;;
                esac
                echo "$name" >> "$tree/modules"
            done
    done
    cp "$source/tests/kernel/init" "$tree/init"
    chmod 755 "$tree/init"
    # Where the guest finds the tests, on the shared root.
    {
        echo "SOURCE=$source"
        echo "BUILD=$build"
        echo "ONLY=${KERNEL_TEST_ONLY:-}"
        echo "REPEAT=${KERNEL_TEST_REPEAT:-1}"
    } > "$tree/config"
    (cd "$tree" && find . | cpio -o -H newc --quiet | gzip -1) > "$work/initramfs.gz"
}

fetch_kernel
vmlinuz=$(ls "$cache"/root/boot/vmlinuz-* | head -1)
release=${vmlinuz##*/vmlinuz-}
rm -rf "$work" && mkdir -p "$work/results"
make_initramfs "$release"

if [ "${KVM:-0}" = 1 ]; then
    accel=(-accel kvm -cpu host)
    say "kernel $release under QEMU with KVM (asked for with KVM=1)"
else
    accel=(-accel tcg -cpu max)
    say "kernel $release under QEMU with TCG (software emulation; KVM=1 to use /dev/kvm)"
fi

start=$SECONDS
status=0
timeout --kill-after=10 "$deadline" qemu-system-x86_64 "${accel[@]}" -smp 2 -m 2048 \
    -nodefaults -no-user-config -display none -no-reboot -monitor none \
    -serial "file:$work/console.log" \
    -kernel "$vmlinuz" -initrd "$work/initramfs.gz" \
    -append "console=ttyS0 panic=1 quiet loglevel=4 rdinit=/init" \
    -virtfs local,path=/,mount_tag=hostroot,security_model=none,readonly=on,multidevs=remap \
    -virtfs "local,path=$work/results,mount_tag=results,security_model=none" || status=$?
elapsed=$((SECONDS - start))

if [ "$status" = 124 ] || [ "$status" = 137 ]; then
    say "the guest did not end within $deadline s and was killed; its console's last lines:"
    tail -n 40 "$work/console.log" | sed 's/^/  | /'
    exit 1
fi
if [ ! -f "$work/results/status" ]; then
    say "the guest ended after $elapsed s without a result (QEMU exit $status); its console's last lines:"
    tail -n 40 "$work/console.log" | sed 's/^/  | /'
    exit 1
fi
cat "$work/results/guest.log"
result=$(cat "$work/results/status")
say "guest ran $elapsed s (boot to tests: $(cat "$work/results/boot-seconds" 2>/dev/null || echo ?) s); logs in $work"
if [ "$result" != 0 ]; then
    say "FAILED ($result)"
    exit 1
fi
say "passed"
