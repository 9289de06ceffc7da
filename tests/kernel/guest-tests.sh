#!/bin/bash
# The device tests on a real kernel: run as root inside the kernel-test guest (see
# run-kernel-test.sh), with uhid, usbhid, hidraw, dummy_hcd (two controllers) and the configfs
# HID gadget loaded. Bridges are simulated firmware behind /dev/uhid or a USB gadget
# (taviro-sim-device); an unplug is the gadget's UDC emptied, a replug the UDC written back.
#
#   guest-tests.sh SOURCE_DIR BUILD_DIR RESULTS_DIR
#
# Each check prints PASS or FAIL with its time; a failed one shows its log. Exit 0 when all
# passed. KERNEL_TEST_ONLY=text runs only the checks whose name contains it;
# KERNEL_TEST_REPEAT=N runs each check N times (a flaky one shows in one boot).
S=$1
B=$2
RESULTS=$3
CLI=$B/taviro-cli
DEV=$B/taviro-sim-device
GADGETS=/sys/kernel/config/usb_gadget
W=/tmp/kernel-test
mkdir -p "$W"
cd "$W" || exit 1
export QT_QPA_PLATFORM=offscreen
# The bridge's USB ID as this build has it ("1209:000A"), from the udev rule it generated.
ID=$(sed -n 's/.*ATTRS{idVendor}=="\([0-9a-f]*\)", ATTRS{idProduct}=="\([0-9a-f]*\)".*/\1:\2/p' \
    "$B/packaging/60-taviro.rules" | head -n 1 | tr a-f A-F)

passed=0
failed=0
failures=""

now() { date +%s.%N; }
elapsed() { awk -v a="$1" -v b="$(now)" 'BEGIN { printf "%.1f", b - a }'; }

# check NAME FUNCTION: runs FUNCTION in a subshell that stops at the first failing command,
# KERNEL_TEST_REPEAT times (default once).
check() {
    local name=$1 round
    if [ -n "${KERNEL_TEST_ONLY:-}" ] && [[ $name != *"$KERNEL_TEST_ONLY"* ]]; then
        return 0
    fi
    for ((round = 1; round <= ${KERNEL_TEST_REPEAT:-1}; round++)); do
        run_check "$@"
    done
}

run_check() {
    local name=$1
    shift
    local start
    start=$(now)
    (
        set -eo pipefail
        "$@"
    ) > "$W/$name.log" 2>&1
    local rc=$?
    if [ $rc = 0 ]; then
        passed=$((passed + 1))
        echo "PASS $name ($(elapsed "$start") s)"
    else
        failed=$((failed + 1))
        failures="$failures $name"
        echo "FAIL $name ($(elapsed "$start") s); its log:"
        tail -n 60 "$W/$name.log" | sed 's/^/   | /'
    fi
    cleanup_bridges
}

fail() {
    echo "check failed: $*"
    return 1
}

# wait_until SECONDS COMMAND...: true once COMMAND succeeds, false at the deadline.
wait_until() {
    local deadline
    deadline=$(awk -v t="$(now)" -v s="$1" 'BEGIN { printf "%d", t + s }')
    shift
    until "$@"; do
        [ "$(date +%s)" -lt "$deadline" ] || return 1
        sleep 0.05
    done
}

has_text() { grep -qF -- "$2" "$1" 2> /dev/null; }

# The hidraw node whose HID parent carries this serial number (empty when there is none).
hidraw_of() {
    local d
    for d in /sys/class/hidraw/hidraw*; do
        [ -e "$d" ] || continue
        grep -qx "HID_UNIQ=$1" "$d/device/uevent" 2> /dev/null && echo "/dev/${d##*/}"
    done
    return 0
}
hidraw_present() { [ -n "$(hidraw_of "$1")" ]; }
hidraw_gone() { [ -z "$(hidraw_of "$1")" ]; }

# start_bridge SERIAL [OPTIONS...]: a gadget bridge served in the background until
# stop_bridge; waits until its hidraw node is there.
start_bridge() {
    local serial=$1
    shift
    "$DEV" --gadget --serial "$serial" "$@" > "$W/device-$serial.out" 2>&1 &
    echo $! > "$W/device-$serial.pid"
    wait_until 20 has_text "$W/device-$serial.out" "taviro-sim-device: bridge $serial" ||
        fail "taviro-sim-device did not start: $(cat "$W/device-$serial.out")"
    wait_until 20 hidraw_present "$serial" || fail "no hidraw node for $serial"
}

# stop_bridge SERIAL: SIGTERM; it must end at once with 0 and take its gadget with it.
stop_bridge() {
    local pid rc=0
    pid=$(cat "$W/device-$1.pid")
    kill -TERM "$pid"
    wait "$pid" || rc=$?
    rm -f "$W/device-$1.pid"
    [ "$rc" = 0 ] || fail "taviro-sim-device ended with $rc"
    [ ! -e "$GADGETS/taviro-$1" ] || fail "the gadget of $1 was left behind"
}

cleanup_bridges() {
    local f
    for f in "$W"/device-*.pid; do
        [ -e "$f" ] || continue
        kill -TERM "$(cat "$f")" 2> /dev/null
        wait "$(cat "$f")" 2> /dev/null
        rm -f "$f"
    done
}

udc_of() { cat "$GADGETS/taviro-$1/UDC"; }
unplug() { echo "" > "$GADGETS/taviro-$1/UDC"; }
replug() {
    echo "$2" > "$GADGETS/taviro-$1/UDC"
    wait_until 20 hidraw_present "$1" || fail "$1 was not found again after the replug"
}

# Burst records of n + 1 bytes (a status byte, then the running number, little endian, cut to
# n bytes): every one must follow the one before.
check_counters() {
    python3 - "$1" "$2" << 'EOF'
import sys
data = open(sys.argv[1], "rb").read()
n = int(sys.argv[2])
size = n + 1
if len(data) == 0 or len(data) % size:
    sys.exit(f"{len(data)} bytes are no whole number of {size}-byte records")
counts = [int.from_bytes(data[i + 1:i + size], "little") for i in range(0, len(data), size)]
for i in range(1, len(counts)):
    if counts[i] != (counts[i - 1] + 1) % (1 << (8 * n)):
        sys.exit(f"record {i} carries {counts[i]} after {counts[i - 1]}")
print(f"{len(counts)} records, counters {counts[0]} to {counts[-1]}, none missing")
EOF
}

# --- scripts the checks send
printf 'S A0 10 DE AD BE EF P\nW 50 10 [DELAY=5] R 50 X X X X\n' > eeprom.iic
printf 'R 49 X X X X\n' > burst.iic
seq 1 200 | sed 's/.*/R 48 X X [DELAY=20]/' > long-send.iic
printf 'R 48 X X\n' > repeat.iic
"$CLI" make-image --version 2.6 -o fw-2.6.hex > /dev/null

# --- hidraw over uhid, and the HID layer on a gadget bridge, without udevd
uhid_tests() {
    "$B/tests/link/test_link_hidraw_uhid"
}
check uhid-hidraw uhid_tests

gadget_tests() {
    "$B/tests/simdevice/test_simdevice_gadget"
    grep -q "plug events from the kernel (no udevd)" "$W/gadget-kernel-uevents.log"
}
check gadget-kernel-uevents gadget_tests

uhid_program() {
    "$DEV" --uhid 2 --serial UHID0005 > uhid.out 2>&1 &
    local pid=$!
    wait_until 20 hidraw_present UHID0006
    "$CLI" devices | tee devices.txt
    grep -E "^/dev/hidraw[0-9]+ +$ID +0000 +UHID0005 +65/65 +bridge$" devices.txt
    grep -E " UHID0006 " devices.txt
    kill -INT $pid
    wait $pid
    wait_until 10 hidraw_gone UHID0005
}
check uhid-program uhid_program

# --- one gadget bridge through the whole program
cli_on_gadget() {
    start_bridge GADGET01 --burst-counter --burst-rate 200
    "$CLI" devices | tee devices.txt
    # identity through the USB parent: bcdDevice 0000, the serial read by the kernel
    grep -E "^/dev/hidraw[0-9]+ +$ID +0000 +GADGET01 +65/65 +bridge$" devices.txt
    "$CLI" list | tee list.txt
    grep -Fx "USB-I2C converter N=GADGET01, Ver2.5" list.txt
    grep -Fx "selected: connected to N=1" list.txt
    # the same firmware in process and behind the kernel gives the same results
    "$CLI" run "$S/examples/demo.iic" > demo-gadget.txt
    "$CLI" --simulate run "$S/examples/demo.iic" > demo-sim.txt
    diff demo-sim.txt demo-gadget.txt
    "$CLI" run eeprom.iic | tee eeprom.txt
    grep -F "s A0+ 10+ s A1+ DE+ AD+ BE+ EF+ p" eeprom.txt
    "$CLI" scan | tee scan.txt
    "$CLI" --simulate scan > scan-sim.txt
    diff scan-sim.txt scan.txt
    "$CLI" burst burst.iic --line 1 --out burst.dat --seconds 2 | tee burst.txt
    check_counters burst.dat 4
    "$CLI" upgrade fw-2.6.hex --yes --timeout 60 | tee upgrade.txt
    grep -Fx "Done." upgrade.txt
    grep -Fx "USB-I2C converter N=GADGET01, Ver2.6" upgrade.txt
    "$CLI" list | grep -Fx "USB-I2C converter N=GADGET01, Ver2.6"
    stop_bridge GADGET01
}
check gadget-cli cli_on_gadget

unplug_after() {
    "$DEV" --gadget --serial GADGET03 --unplug-after 300 > unplug.out 2>&1
    grep -Fx "taviro-sim-device: unplugged" unplug.out
    [ ! -e "$GADGETS/taviro-GADGET03" ]
    "$DEV" --gadget nonesuch 2>&1 | tee nonesuch.txt || true
    grep -E "^taviro-sim-device: no USB device controller nonesuch \(present: dummy_udc.0, dummy_udc.1\)$" nonesuch.txt
}
check gadget-unplug-after unplug_after

# --- unplugs in the middle of a run, each ending as the README's fault table says
unplug_during_send() {
    start_bridge GADGET01
    local udc rc=0
    udc=$(udc_of GADGET01)
    "$CLI" run long-send.iic > send.txt 2>&1 &
    local pid=$!
    wait_until 30 has_text send.txt "s 91+"
    unplug GADGET01
    wait $pid || rc=$?
    cat send.txt
    echo "exit $rc"
    # A bridge gone mid-run fails the run, not a transaction: one line says which bridge.
    [ $rc = 1 ] || fail "Send after an unplug: exit $rc, not 1"
    grep -Fx "taviro-cli: the bridge GADGET01 was removed" send.txt
    replug GADGET01 "$udc"
    "$CLI" run eeprom.iic | grep -F "DE+ AD+ BE+ EF+"
}
check unplug-during-send unplug_during_send

unplug_during_repeat() {
    start_bridge GADGET01
    local udc rc=0
    udc=$(udc_of GADGET01)
    "$CLI" run repeat.iic --repeat --count 0 --period 10 > repeat.txt 2>&1 &
    local pid=$!
    wait_until 30 has_text repeat.txt "s 91+"
    unplug GADGET01
    wait_until 10 hidraw_gone GADGET01
    # Stop (Ctrl-C) ends it
    kill -INT $pid 2> /dev/null || true
    wait $pid || rc=$?
    tail -n 5 repeat.txt
    echo "exit $rc"
    [ $rc != 130 ] || fail "the first Ctrl-C did not stop the Repeat"
    replug GADGET01 "$udc"
    "$CLI" list | grep -Fx "USB-I2C converter N=GADGET01, Ver2.5"
}
check unplug-during-repeat unplug_during_repeat

unplug_during_burst() {
    start_bridge GADGET01 --burst-counter --burst-rate 200
    local udc rc=0
    udc=$(udc_of GADGET01)
    "$CLI" burst burst.iic --line 1 --out cut.dat --seconds 30 > cut.txt 2>&1 &
    local pid=$!
    wait_until 30 test -s cut.dat
    unplug GADGET01
    wait_until 10 hidraw_gone GADGET01
    kill -INT $pid 2> /dev/null || true
    wait $pid || rc=$?
    cat cut.txt
    echo "exit $rc"
    check_counters cut.dat 4
    replug GADGET01 "$udc"
}
check unplug-during-burst unplug_during_burst

unplug_during_upgrade() {
    start_bridge GADGET01
    local udc rc=0
    udc=$(udc_of GADGET01)
    "$CLI" upgrade fw-2.6.hex --yes --timeout 60 > up1.txt 2>&1 &
    local pid=$!
    wait_until 60 has_text up1.txt "Writing..."
    unplug GADGET01
    wait $pid || rc=$?
    cat up1.txt
    [ $rc = 1 ] || fail "an upgrade cut off by an unplug: exit $rc, not 1"
    grep -Fx "Error! Try again!" up1.txt
    # Back on the bus, still the boot loader: a second run waits for it to be plugged in again.
    replug GADGET01 "$udc"
    "$CLI" upgrade fw-2.6.hex --yes --timeout 60 > up2.txt 2>&1 &
    pid=$!
    wait_until 30 has_text up2.txt "Connect Bridge to USB..."
    unplug GADGET01
    wait_until 10 hidraw_gone GADGET01
    replug GADGET01 "$udc"
    rc=0
    wait $pid || rc=$?
    cat up2.txt
    [ $rc = 0 ] || fail "the second upgrade: exit $rc"
    grep -Fx "Done." up2.txt
    grep -Fx "USB-I2C converter N=GADGET01, Ver2.6" up2.txt
}
check unplug-during-upgrade unplug_during_upgrade

# --- two gadget bridges at once (dummy_hcd num=2), each chosen by its serial number
two_bridges() {
    # the second one's bus from a target file: two EEPROMs and nothing else
    printf '[EEPROM]\nAddress = 0x50\nSize = 256\nPointerBytes = 1\nFill = 0xFF\n\n' > board.ini
    printf '[Second EEPROM]\nAddress = 0x51\nSize = 256\nPointerBytes = 1\nFill = 0xFF\n' >> board.ini
    start_bridge GADGET01
    start_bridge GADGET02 --targets board.ini
    "$CLI" devices | tee devices.txt
    [ "$(grep -cE " GADGET0[12] +65/65 +bridge$" devices.txt)" = 2 ]
    printf 'S A0 30 11 P\n' > w1.iic
    printf 'S A0 30 22 P\n' > w2.iic
    printf 'W 50 30 R 50 X\n' > r.iic
    "$CLI" run --bridge GADGET02 w2.iic
    "$CLI" run --bridge GADGET01 w1.iic
    "$CLI" run --bridge GADGET02 r.iic | tee r2.txt
    "$CLI" run --bridge GADGET01 r.iic | tee r1.txt
    grep -F "s A1+ 22+ p" r2.txt
    grep -F "s A1+ 11+ p" r1.txt
    "$CLI" list --bridge GADGET02 | tee list2.txt
    grep -Fx "selected: connected to N=2" list2.txt
    "$CLI" scan --bridge GADGET02 | tee scan2.txt
    [ "$(grep -c "address :" scan2.txt)" = 2 ] && grep -F "A2    51" scan2.txt
    # the one unplugged is the one that goes
    unplug GADGET01
    wait_until 10 hidraw_gone GADGET01
    "$CLI" run --bridge GADGET02 r.iic | grep -F "s A1+ 22+ p"
    "$CLI" run --bridge GADGET01 r.iic 2>&1 | tee gone.txt || true
    grep -F "no bridge with serial number 'GADGET01'; present: GADGET02" gone.txt
}
check two-gadget-bridges two_bridges

# --- the packaged udev rule: exactly the bridge's hidraw and usb nodes get the uaccess tag
other_gadget() {
    local g=$GADGETS/other
    mkdir -p $g/strings/0x409 $g/configs/c.1 $g/functions/hid.other
    echo 0x1d6b > $g/idVendor
    echo 0x0104 > $g/idProduct
    echo OTHER01 > $g/strings/0x409/serialnumber
    echo 64 > $g/functions/hid.other/report_length
    cat "$GADGETS/taviro-GADGET01/functions/hid.bridge/report_desc" > $g/functions/hid.other/report_desc
    ln -s $g/functions/hid.other $g/configs/c.1/
    echo "$1" > $g/UDC
}
remove_other_gadget() {
    local g=$GADGETS/other
    [ -d $g ] || return 0
    echo "" > $g/UDC
    rm -f $g/configs/c.1/hid.other
    rmdir $g/configs/c.1 $g/functions/hid.other $g/strings/0x409 $g
}
tagged() {
    udevadm test "$1" > "$W/udevadm.txt" 2>&1 || true
    grep -qE "^(CURRENT_)?TAGS=.*:uaccess:" "$W/udevadm.txt"
}
udev_rule() {
    mkdir -p /etc/udev/rules.d
    cp "$B/packaging/60-taviro.rules" /etc/udev/rules.d/60-taviro.rules
    start_bridge GADGET01
    local free
    free=$(ls /sys/class/udc | grep -vx "$(udc_of GADGET01)" | head -1)
    other_gadget "$free"
    wait_until 20 hidraw_present OTHER01
    local bridge other usb
    bridge=/sys/class/hidraw/$(basename "$(hidraw_of GADGET01)")
    other=/sys/class/hidraw/$(basename "$(hidraw_of OTHER01)")
    usb=$(realpath "$bridge/device/../..")
    echo "bridge: $bridge, its USB device $usb; other: $other"
    tagged "$bridge" || fail "the bridge's hidraw node is not tagged"
    tagged "$usb" || fail "the bridge's USB device is not tagged"
    ! tagged "$(realpath "$bridge/device/..")" || fail "the bridge's USB interface is tagged"
    ! tagged "$other" || fail "another HID device's hidraw node is tagged"
    ! tagged "$(realpath "$other/device/../..")" || fail "another USB device is tagged"
    ! tagged /sys/bus/usb/devices/usb1 || fail "the root hub is tagged"
    remove_other_gadget
}
check udev-rule udev_rule
remove_other_gadget 2> /dev/null

# --- measured in this guest: exchanges per second through each path, and a burst at the
# gadget's full speed (hidraw keeps 64 reports per reader and drops what comes beyond them)
measure() {
    "$B/bench/bench_kernel_path" --benchmark_min_time=2 --benchmark_format=json > bench.json
    python3 - bench.json > "$W/measurements.txt" << 'EOF'
import json, sys
runs = {b["name"]: b for b in json.load(open(sys.argv[1]))["benchmarks"]}
rate = {}
for path, name in (("in process", "BM_ExchangeInProcess"), ("uhid", "BM_ExchangeUhid"),
                   ("USB gadget", "BM_ExchangeGadget")):
    run = runs.get(name + "/real_time", runs.get(name))
    if not run or run.get("error_occurred"):
        sys.exit(f"{path}: {run.get('error_message') if run else 'did not run'}")
    rate[path] = run["exchanges/s"]
base = rate["in process"]
print("exchanges/s: " + ", ".join(f"{p} {r:.0f} ({r / base:.2f} of in process)" for p, r in rate.items()))
EOF
    start_bridge GADGET09 --burst-counter
    "$CLI" burst burst.iic --line 1 --out full.dat --seconds 2 > full.txt
    python3 - full.dat >> "$W/measurements.txt" << 'EOF'
import sys
data = open(sys.argv[1], "rb").read()
counts = [int.from_bytes(data[i + 1:i + 5], "little") for i in range(0, len(data) - 4, 5)]
span = counts[-1] - counts[0] + 1
print(f"burst at full speed, 2 s: {len(counts)} records arrived of {span} streamed "
      f"({span - len(counts)} dropped by the kernel), in order: {counts == sorted(counts)}")
EOF
    cat "$W/measurements.txt"
}
check measure measure

# --- the bridge as a Linux I2C adapter: /dev/i2c-N through CUSE, with i2c-tools and smbus2,
# and the same operations on the kernel's own i2c-stub (loaded with chip_addr=0x50)
I2CDEV=$B/taviro-i2c-dev
# start_adapter OPTIONS...: taviro-i2c-dev in the background; N is its adapter number.
start_adapter() {
    "$I2CDEV" "$@" > "$W/adapter.out" 2>&1 &
    echo $! > "$W/adapter.pid"
    wait_until 30 has_text "$W/adapter.out" "/dev/i2c-" || fail "no node: $(cat "$W/adapter.out")"
    N=$(sed -n 's|^/dev/i2c-\([0-9][0-9]*\)$|\1|p' "$W/adapter.out" | head -n 1)
    wait_until 10 test -c "/dev/i2c-$N" || fail "/dev/i2c-$N did not appear"
}
stop_adapter() {
    local pid rc=0
    pid=$(cat "$W/adapter.pid")
    kill -INT "$pid"
    wait "$pid" || rc=$?
    rm -f "$W/adapter.pid"
    [ "$rc" = 0 ] || fail "taviro-i2c-dev ended with $rc"
    wait_until 10 test ! -e "/dev/i2c-$N" || fail "/dev/i2c-$N was left behind"
}
STUB=$(i2cdetect -l 2> /dev/null | awk '/SMBus stub driver/ { sub("i2c-", "", $1); print $1 }')
# The same bytes in both EEPROMs (both start as zeros): 0x10..0x1F written one at a time.
fill_eeprom() {
    local r
    for r in $(seq 16 31); do
        i2cset -y "$1" 0x50 "$r" $((r * 7 % 256))
    done
}
i2c_tools() {
    start_adapter --simulate --targets "$S/tests/kernel/i2c-targets.ini"
    [ -n "$STUB" ] || fail "no i2c-stub adapter"
    i2cdetect -y "$N" | tee detect.txt
    grep -E "^40: 40 " detect.txt
    grep -E "^50: 50 " detect.txt
    local bus
    for bus in "$N" "$STUB"; do
        fill_eeprom "$bus"
        [ "$(i2cget -y "$bus" 0x50 0x11)" = 0x77 ]
        i2cdump -y "$bus" 0x50 b > "dump-$bus.txt"
        i2cdump -y "$bus" 0x50 i > "dump-i-$bus.txt"
        # an absent address is refused on both
        ! i2cget -y "$bus" 0x33 0x00
    done
    diff "dump-$STUB.txt" "dump-$N.txt"
    diff "dump-i-$STUB.txt" "dump-i-$N.txt"
    i2ctransfer -y "$N" w5@0x50 0x30 0xde 0xad 0xbe 0xef
    [ "$(i2ctransfer -y "$N" w1@0x50 0x30 r4)" = "0xde 0xad 0xbe 0xef" ]
    # PEC: the PEC target answers with it; a read with PEC on checks it.
    [ "$(i2cget -y "$N" 0x40 0x01 bp)" = 0x22 ]
    i2cset -y "$N" 0x40 0x05 0x66 bp
    [ "$(i2cget -y "$N" 0x40 0x05 bp)" = 0x66 ]
    # the EEPROM sends no PEC: its byte after the data does not match
    ! i2cget -y "$N" 0x50 0x11 bp
    stop_adapter
}
check i2c-dev-tools i2c_tools

i2c_smbus2() {
    start_adapter --simulate --targets "$S/tests/kernel/i2c-targets.ini"
    local bus
    for bus in "$N" "$STUB"; do
        python3 - "$bus" "$N" << 'EOF'
import errno, sys
from smbus2 import SMBus
n = int(sys.argv[1])
ours = n == int(sys.argv[2])
with SMBus(n) as bus:
    bus.write_byte_data(0x50, 0x60, 0x5A)
    assert bus.read_byte_data(0x50, 0x60) == 0x5A
    bus.write_i2c_block_data(0x50, 0x61, [1, 2, 3])
    assert bus.read_i2c_block_data(0x50, 0x60, 4) == [0x5A, 1, 2, 3]
    try:
        bus.read_byte_data(0x33, 0)
        sys.exit("an absent address answered")
    except OSError as e:
        # the fault code for an address not acknowledged (i2c-stub says ENODEV instead)
        assert e.errno == (errno.ENXIO if ours else errno.ENODEV), e
    print(f"i2c-{n}: smbus2 as expected")
EOF
    done
    python3 - "$N" << 'EOF'
import sys
from smbus2 import SMBus, i2c_msg
with SMBus(int(sys.argv[1])) as bus:
    w, r = i2c_msg.write(0x50, [0x60]), i2c_msg.read(0x50, 4)
    bus.i2c_rdwr(w, r)
    assert list(r) == [0x5A, 1, 2, 3], list(r)
    bus.pec = True
    assert bus.read_byte_data(0x40, 0x02) == 0x33
    print("i2c_rdwr and PEC as expected")
EOF
    stop_adapter
}
check i2c-dev-smbus2 i2c_smbus2

i2c_unplug() {
    start_bridge GADGET01
    start_adapter --bridge GADGET01
    local pid rc=0
    pid=$(cat "$W/adapter.pid")
    python3 - "$N" > held.txt 2>&1 << 'EOF' &
import errno, sys
from smbus2 import SMBus
with SMBus(int(sys.argv[1])) as bus:
    print("open", flush=True)
    while True:
        try:
            bus.read_byte_data(0x50, 0)
        except OSError as e:
            print("errno", errno.errorcode.get(e.errno, e.errno), flush=True)
            # the transaction cut off by the unplug may time out; the next ones fail
            if e.errno != errno.ETIMEDOUT:
                break
EOF
    local reader=$!
    wait_until 20 has_text held.txt "open"
    unplug GADGET01
    wait "$reader"
    cat held.txt
    grep -Fx "errno ENODEV" held.txt
    wait "$pid" || rc=$?
    cat "$W/adapter.out"
    rm -f "$W/adapter.pid"
    [ "$rc" = 1 ] || fail "taviro-i2c-dev after an unplug: exit $rc, not 1"
    [ ! -e "/dev/i2c-$N" ] || fail "/dev/i2c-$N was left behind"
}
check i2c-dev-unplug i2c_unplug

# A 1-byte write and a 2-byte read through /dev/i2c-N (smbus2's i2c_rdwr in one process, and
# i2ctransfer, a process per transaction) against the same transaction through the session API
# (the taviro module), each on a simulated bridge with its default 1 ms reply latency.
i2c_bench() {
    start_adapter --simulate
    python3 - "$N" "$B/python" << 'EOF' | tee -a "$W/measurements.txt"
import subprocess, sys, time
sys.path.insert(0, sys.argv[2])
from smbus2 import SMBus, i2c_msg
import taviro
n = int(sys.argv[1])
def rate(step, seconds=1.0):
    count, start = 0, time.perf_counter()
    while time.perf_counter() - start < seconds:
        step()
        count += 1
    return count / (time.perf_counter() - start)
with SMBus(n) as bus:
    node = rate(lambda: bus.i2c_rdwr(i2c_msg.write(0x50, [0]), i2c_msg.read(0x50, 2)))
tool = rate(lambda: subprocess.run(["i2ctransfer", "-y", str(n), "w1@0x50", "0x00", "r2"],
                                   check=True, stdout=subprocess.DEVNULL))
with taviro.open(simulate=1) as b:
    api = rate(lambda: b.i2c_rdwr(taviro.i2c_msg.write(0x50, b"\0"), taviro.i2c_msg.read(0x50, 2)))
print(f"w1 r2 transactions/s: session API {api:.0f}; /dev/i2c-N by smbus2 {node:.0f} "
      f"({node / api:.0%}), by i2ctransfer {tool:.0f} ({tool / api:.0%})")
EOF
    stop_adapter
}
check i2c-dev-bench i2c_bench

# --- with systemd-udevd running: plug events from udev's own monitor
udevd=$(command -v systemd-udevd || ls /lib/systemd/systemd-udevd 2> /dev/null || true)
if [ -n "$udevd" ]; then
    with_udevd() {
        "$udevd" --daemon --resolve-names=never
        udevadm trigger --action=add --subsystem-match=hidraw --subsystem-match=usb
        udevadm settle --timeout=60
        [ -S /run/udev/control ]
        "$B/tests/simdevice/test_simdevice_gadget"
        grep -q "plug events from udevd" "$W/gadget-udevd.log"
        start_bridge GADGET01
        "$CLI" list | grep -Fx "USB-I2C converter N=GADGET01, Ver2.5"
    }
    check gadget-udevd with_udevd
    udevadm control --exit 2> /dev/null
    rm -rf /run/udev
else
    echo "SKIP gadget-udevd: systemd-udevd is not installed (the udev package)"
fi

mkdir -p "$RESULTS/logs"
cp "$W"/*.log "$W"/*.txt "$RESULTS/logs/" 2> /dev/null
[ -f "$W/measurements.txt" ] && sed 's/^/measured: /' "$W/measurements.txt"
echo "kernel-test guest: $passed passed, $failed failed${failures:+ (failed:$failures)}"
[ "$failed" = 0 ]
