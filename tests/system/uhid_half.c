/*
 * A keyboard half on /dev/uhid: the kernel sees a USB HID device of the halves' ids, with
 * keyboard, mouse, consumer-control and configuration collections, and makes hidraw and evdev
 * nodes of it as it does for the real one. The configuration collection answers like the
 * firmware and the boot loader do.
 *
 * Usage: uhid_half [--product NAME] [--split]
 *   --split: a keyboard/mouse interface plus a configuration interface (two HID devices) instead
 *            of one interface with four top-level collections.
 *
 * Commands, one a line on standard input:
 *   press U | release U | tap U     keyboard usage U (hex); E0-E7 are the modifiers
 *   move DX DY | button MASK        mouse motion and buttons
 *   moves N DX DY MS [U]            N motion reports MS ms apart, the first MS ms after the
 *                                   command; with U: key U pressed first, released MS ms after
 *                                   the last (one report every MS ms, as a half sends them)
 *   wheel N                         N wheel notches (positive away from the user)
 *   stream on|off                   key and mouse reports every few milliseconds
 *   unplug | plug                   the half leaves or comes back (same state)
 *   block T                         prints "block T HEX": the stored block of type T
 *   rf                              prints "rf N": the radio channel in memory
 *   flash FILE                      writes the 64 KB program flash to FILE
 *   quit
 * Lines on standard output: "ready firmware|bootloader" once the kernel started the half,
 * "gone" after an unplug or a restart, "out HEX" for every output report, "led HEX" for the
 * keyboard's LED report, "input NS" (CLOCK_MONOTONIC) before each key report goes to the kernel,
 * "ok" after each command.
 */
#define _GNU_SOURCE
#include <errno.h>
#include <fcntl.h>
#include <linux/uhid.h>
#include <poll.h>
#include <stdarg.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

/* VENDOR and PRODUCT are the ids given in UHID_CREATE2. REPORT is the size of every configuration
   report. PAGE is the boot loader's erase, write and read unit. A block 1 of exactly CONFIG_BLOCK
   bytes renames the half at its next firmware start. */
enum {
    VENDOR = 0x10C4,
    PRODUCT = 0x8D33,
    REPORT = 64,
    FLASH_SIZE = 65536,
    PAGE = 512,
    CONFIG_BLOCK = 226
};

/* ---- Report descriptors ------------------------------------------------------------------- */

#define KEYBOARD(id)                                                                              \
    0x05, 0x01, 0x09, 0x06, 0xA1, 0x01, 0x85, id, 0x05, 0x07, 0x19, 0xE0, 0x29, 0xE7, 0x15, 0x00, \
        0x25, 0x01, 0x75, 0x01, 0x95, 0x08, 0x81, 0x02, 0x95, 0x01, 0x75, 0x08, 0x81, 0x01, 0x05, \
        0x08, 0x19, 0x01, 0x29, 0x05, 0x95, 0x05, 0x75, 0x01, 0x91, 0x02, 0x95, 0x01, 0x75, 0x03, \
        0x91, 0x01, 0x05, 0x07, 0x19, 0x00, 0x2A, 0xFF, 0x00, 0x15, 0x00, 0x26, 0xFF, 0x00, 0x95, \
        0x06, 0x75, 0x08, 0x81, 0x00, 0xC0
/* The `id` argument becomes the report ID, the first byte of every report of that collection;
   mouse_report fills the matching 7-byte layout. */
#define MOUSE(id)                                                                                 \
    0x05, 0x01, 0x09, 0x02, 0xA1, 0x01, 0x85, id, 0x09, 0x01, 0xA1, 0x00, 0x05, 0x09, 0x19, 0x01, \
        0x29, 0x05, 0x15, 0x00, 0x25, 0x01, 0x95, 0x05, 0x75, 0x01, 0x81, 0x02, 0x95, 0x01, 0x75, \
        0x03, 0x81, 0x01, 0x05, 0x01, 0x09, 0x30, 0x09, 0x31, 0x16, 0x01, 0x80, 0x26, 0xFF, 0x7F, \
        0x75, 0x10, 0x95, 0x02, 0x81, 0x06, 0x09, 0x38, 0x15, 0x81, 0x25, 0x7F, 0x75, 0x08, 0x95, \
        0x01, 0x81, 0x06, 0xC0, 0xC0
#define CONSUMER(id)                                                                              \
    0x05, 0x0C, 0x09, 0x01, 0xA1, 0x01, 0x85, id, 0x15, 0x00, 0x26, 0xFF, 0x03, 0x19, 0x00, 0x2A, \
        0xFF, 0x03, 0x75, 0x10, 0x95, 0x01, 0x81, 0x00, 0xC0
#define SYSTEM_CONTROL(id)                                                                        \
    0x05, 0x01, 0x09, 0x80, 0xA1, 0x01, 0x85, id, 0x19, 0x81, 0x29, 0x83, 0x15, 0x00, 0x25, 0x01, \
        0x75, 0x01, 0x95, 0x03, 0x81, 0x02, 0x95, 0x05, 0x81, 0x01, 0xC0
/* 63 bytes after the report ID each way: the 64-byte reports of the configuration link. */
#define CONFIGURATION                                                                             \
    0x06, 0x00, 0xFF, 0x09, 0x01, 0xA1, 0x01, 0x15, 0x00, 0x26, 0xFF, 0x00, 0x75, 0x08, 0x95,     \
        0x3F, 0x85, 0x01, 0x09, 0x01, 0x91, 0x02, 0x85, 0x02, 0x09, 0x02, 0x81, 0x02, 0x85, 0x03, \
        0x09, 0x03, 0x81, 0x02, 0xC0

/* Single interface: reports 4, 5 and 6, which is why key_report, stream and output use 0x04 and
   0x05 when not split. */
static const uint8_t one_interface[] = {KEYBOARD(4), MOUSE(5), CONSUMER(6), CONFIGURATION};
/* Split keyboard device: reports 1 and 2, matching the split branches of key_report, mouse_report
   and output. */
static const uint8_t keyboard_interface[] = {KEYBOARD(1), MOUSE(2)};
static const uint8_t configuration_interface[] = {CONSUMER(4), SYSTEM_CONTROL(5), CONSUMER(6),
                                                  CONFIGURATION};
/* The boot loader's device has only the configuration reports. device_with(1) then finds no
   device, so key and mouse commands send nothing while booted. */
static const uint8_t boot_loader[] = {0x06, 0x00, 0xFF, 0x09, 0x01, 0xA1, 0x01, 0x15, 0x00, 0x26,
                                      0xFF, 0x00, 0x75, 0x08, 0x95, 0x3F, 0x85, 0x01, 0x09, 0x01,
                                      0x91, 0x02, 0x85, 0x02, 0x09, 0x02, 0x81, 0x02, 0xC0};

/* ---- State --------------------------------------------------------------------------------- */

struct device {
    int fd;
    /* Set on UHID_START. The "ready" line waits for this on every device. */
    int started;
    int keyboard; /* carries the keyboard and mouse reports */
    int config;   /* carries the configuration reports */
};

/* Static, so it starts zeroed. Only open_block, the flash contents, memory_rf and product get
   other starting values, in main. */
static struct {
    char product[128];
    int split;
    int boot; /* running the boot loader */
    int plugged;
    struct device dev[2];
    int devices;
    /* An absolute CLOCK_MONOTONIC time in ms. The main loop plugs the half back in once it has
       passed. */
    long long restart_at_ms; /* 0: no restart pending */
    int restart_boot;
    /* firmware */
    int config_mode;
    /* The block type that 0x07 may append to, or -1 when none is open. */
    int open_block;
    /* Indexed by the type byte; heap buffers grown by command 0x07 and freed when 0x06 reopens the
       type. */
    uint8_t *blocks[256];
    size_t block_len[256];
    uint8_t memory_rf[3];
    /* boot loader */
    uint8_t flash[FLASH_SIZE];
    int unlocked;
    /* Page index 0..127. Page 127 starts at 127 * 512 = 65024, the last page of the 64 KB flash. */
    int page;
    /* Byte offsets within the current page. They are reset when a page is selected and advanced by
       each write or read. */
    size_t write_offset, read_offset;
    /* input */
    uint8_t modifiers;
    /* Six usage slots, with 0 marking a free one. */
    uint8_t keys[6];
    int streaming;
    long long next_stream_ms;
    /* Its parity picks the direction of the next stream motion. */
    int stream_phase;
    int buttons; /* mouse buttons held, kept in every mouse report */
} half;

static long long now_ns(void) {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (long long)t.tv_sec * 1000000000LL + t.tv_nsec;
}

static long long now_ms(void) { return now_ns() / 1000000; }

/* Each line is flushed at once, so a reader on a pipe sees it when it is written. */
static void say(const char *format, ...) {
    va_list args;
    va_start(args, format);
    vprintf(format, args);
    va_end(args);
    putchar('\n');
    fflush(stdout);
}

static void hex_line(const char *tag, const uint8_t *data, size_t n) {
    printf("%s ", tag);
    for (size_t i = 0; i < n; ++i) printf("%02X", data[i]);
    putchar('\n');
    fflush(stdout);
}

/* One uhid event is one write of the whole struct, and a short write counts as a failure. */
static int uhid_write(int fd, const struct uhid_event *ev) {
    ssize_t n = write(fd, ev, sizeof(*ev));
    if (n != (ssize_t)sizeof(*ev)) {
        fprintf(stderr, "uhid_half: write to /dev/uhid: %s\n", n < 0 ? strerror(errno) : "short");
        return -1;
    }
    return 0;
}

/* Phys ends in input1 only for a device that carries configuration but no keyboard: the split
   configuration device and the boot loader. Any failure exits with status 2. */
static void create(struct device *d, const uint8_t *descriptor, size_t size, const char *name,
                   int keyboard, int config) {
    d->fd = open("/dev/uhid", O_RDWR | O_CLOEXEC);
    if (d->fd < 0) {
        fprintf(stderr, "uhid_half: cannot open /dev/uhid: %s\n", strerror(errno));
        exit(2);
    }
    d->started = 0;
    d->keyboard = keyboard;
    d->config = config;
    struct uhid_event ev;
    memset(&ev, 0, sizeof(ev));
    ev.type = UHID_CREATE2;
    snprintf((char *)ev.u.create2.name, sizeof(ev.u.create2.name), "%s", name);
    snprintf((char *)ev.u.create2.phys, sizeof(ev.u.create2.phys), "uhid-half/input%d",
             config && !keyboard ? 1 : 0);
    memcpy(ev.u.create2.rd_data, descriptor, size);
    ev.u.create2.rd_size = (uint16_t)size;
    ev.u.create2.bus = 0x03; /* USB */
    ev.u.create2.vendor = VENDOR;
    ev.u.create2.product = PRODUCT;
    ev.u.create2.version = 0x0110;
    if (uhid_write(d->fd, &ev) != 0) exit(2);
}

/* `devices` tells the poll loop and unplug how many entries of dev are live. */
static void plug(void) {
    char name[160];
    if (half.boot) {
        snprintf(name, sizeof(name), "%s - UPGRADE", half.product);
        create(&half.dev[0], boot_loader, sizeof(boot_loader), name, 0, 1);
        half.devices = 1;
    } else if (half.split) {
        create(&half.dev[0], keyboard_interface, sizeof(keyboard_interface), half.product, 1, 0);
        create(&half.dev[1], configuration_interface, sizeof(configuration_interface), half.product,
               0, 1);
        half.devices = 2;
    } else {
        create(&half.dev[0], one_interface, sizeof(one_interface), half.product, 1, 1);
        half.devices = 1;
    }
    half.plugged = 1;
}

/* The held keys and modifiers are cleared, so nothing is still pressed after a plug. The mouse
   buttons in half.buttons stay as they were. */
static void unplug(void) {
    for (int i = 0; i < half.devices; ++i) {
        struct uhid_event ev;
        memset(&ev, 0, sizeof(ev));
        ev.type = UHID_DESTROY;
        uhid_write(half.dev[i].fd, &ev);
        close(half.dev[i].fd);
        half.dev[i].fd = -1;
    }
    half.devices = 0;
    half.plugged = 0;
    memset(half.keys, 0, sizeof(half.keys));
    half.modifiers = 0;
    say("gone");
}

/* A nonzero `keyboard` finds the first device carrying key and mouse reports; zero finds the first
   carrying configuration reports. NULL means none is plugged. */
static struct device *device_with(int keyboard) {
    for (int i = 0; i < half.devices; ++i) {
        if (keyboard ? half.dev[i].keyboard : half.dev[i].config) return &half.dev[i];
    }
    return NULL;
}

/* A missing device drops the report silently. */
static void input(struct device *d, const uint8_t *data, size_t n) {
    if (!d) return;
    struct uhid_event ev;
    memset(&ev, 0, sizeof(ev));
    ev.type = UHID_INPUT2;
    memcpy(ev.u.input2.data, data, n);
    ev.u.input2.size = (uint16_t)n;
    uhid_write(d->fd, &ev);
}

/* ---- Configuration link -------------------------------------------------------------------- */

static void reply(const uint8_t *data, size_t n) {
    /* Every reply is padded with zeros to 64 bytes and goes out on the configuration device. */
    uint8_t report[REPORT] = {0};
    memcpy(report, data, n < REPORT ? n : REPORT);
    input(device_with(0), report, REPORT);
}

#define REPLY(...)                          \
    do {                                    \
        const uint8_t r_[] = {__VA_ARGS__}; \
        reply(r_, sizeof(r_));              \
    } while (0)

/* Payloads longer than one report go out as several data reports (ID 3, length, bytes). */
static void data_reports(const uint8_t *payload, size_t n) {
    /* Chunks of 62 bytes after the ID and length bytes. A 7-byte event becomes one report 03 07
       followed by 7 bytes; 130 bytes become chunks of 62, 62 and 6. */
    for (size_t at = 0; at < n; at += REPORT - 2) {
        uint8_t report[REPORT] = {0x03};
        size_t part = n - at < REPORT - 2 ? n - at : REPORT - 2;
        report[1] = (uint8_t)part;
        memcpy(report + 2, payload + at, part);
        reply(report, REPORT);
    }
}

/* The devices go away now, printing "gone", and come back 300 ms later from the main loop.
   Configuration mode, the unlock and the open block do not survive a restart. */
static void restart(int boot) {
    unplug();
    half.restart_at_ms = now_ms() + 300;
    half.restart_boot = boot;
    half.config_mode = 0;
    half.unlocked = 0;
    half.open_block = -1;
}

/* Little-endian, lowest byte first. */
static uint32_t address_at(const uint8_t *p) {
    return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}

/* Only the three addresses from 0xFF00731C map onto memory_rf; every other address reads 0xFF. */
static uint8_t memory_at(uint32_t address) {
    if (address >= 0xFF00731C && address < 0xFF00731F) return half.memory_rf[address - 0xFF00731C];
    return 0xFF;
}

/* Layout of `p`: 01, opcode, FC, parameter length, then a 4-byte address. Anything else is ignored
   without a reply. */
static void packet(const uint8_t *p, size_t n) {
    if (n < 4 || p[0] != 0x01 || p[2] != 0xFC) return;
    const uint8_t opcode = p[1], parameters = p[3];
    const uint32_t address = n >= 8 ? address_at(p + 4) : 0;
    if (opcode == 0x4C) {
        uint8_t status = 0x00;
        if (!half.config_mode) {
            status = 0x0C;
        } else if (parameters < 4 || n != 4u + parameters) {
            status = 0x12;
        } else {
            /* Only bytes that land in the three-byte window are kept; the others are dropped, and
               the status is still 0. */
            for (size_t i = 8; i < n; ++i) {
                uint32_t a = address + (uint32_t)(i - 8);
                if (a >= 0xFF00731C && a < 0xFF00731F) half.memory_rf[a - 0xFF00731C] = p[i];
            }
        }
        const uint8_t event[] = {0x04, 0x0E, 0x04, 0x01, 0x4C, 0xFC, status};
        data_reports(event, sizeof(event));
    } else if (opcode == 0x4D) {
        /* A read needs exactly 5 parameters: the address and a count byte at p[8]. */
        if (!half.config_mode || parameters != 5 || n < 9) {
            const uint8_t event[] = {0x04, 0x0E, 0x04, 0x01, 0x4D, 0xFC, 0x0C};
            data_reports(event, sizeof(event));
            return;
        }
        /* A count of up to 255 fits the buffer. Byte 2 is the count plus 4, and 7 + count bytes go
           out. */
        uint8_t event[7 + 255] = {0x04, 0x0E, (uint8_t)(p[8] + 4), 0x01, 0x4D, 0xFC, 0x00};
        for (uint32_t i = 0; i < p[8]; ++i) event[7 + i] = memory_at(address + i);
        data_reports(event, 7u + p[8]);
    }
}

/* `r` is a zero-padded 64-byte report whose first byte must be report ID 1. */
static void firmware(const uint8_t *r) {
    if (r[0] != 0x01) return;
    const uint8_t command = r[1];
    switch (command) {
        case 0x01:
            /* 01 01 00 L with L > 0 is a packet; a bare 01 01 leaves configuration mode. */
            if (r[2] == 0x00 && r[3] > 0) {
                /* Capped at 60, the bytes a 64-byte report holds after r[4]. */
                packet(r + 4, r[3] <= 60 ? r[3] : 60);
            } else {
                half.config_mode = 0;
                REPLY(0x02, 0x01, 0x01);
            }
            return;
        case 0x02:
            /* The second byte tells whether the half was already in configuration mode (02) or not
               (01) before this call. */
            REPLY(0x02, (uint8_t)(half.config_mode ? 0x02 : 0x01), 0x02);
            half.config_mode = 1;
            return;
        case 0x03:
            REPLY(0x02, 0x01, 0x02);
            /* Restarts into the boot loader. */
            restart(1);
            return;
        case 0x04:
            REPLY(0x02, 0x01, 0x04, 0x01, 0x02, 1, 10);
            return;
        case 0x05: {
            uint8_t out[REPORT] = {0x02, 0x01, 0x05, 0x01, 0x37};
            size_t n = strlen(half.product);
            memcpy(out + 5, half.product, n > REPORT - 5 ? REPORT - 5 : n);
            reply(out, REPORT);
            return;
        }
        case 0x06:
            /* Opening a block discards whatever that type held before. */
            if (!half.config_mode) {
                REPLY(0x02, 0x00, 0x06);
                return;
            }
            half.open_block = r[2];
            free(half.blocks[r[2]]);
            half.blocks[r[2]] = NULL;
            half.block_len[r[2]] = 0;
            REPLY(0x02, 0x01, 0x06);
            return;
        case 0x07: {
            const int type = r[2];
            /* A chunk of at most 60 bytes. A type other than the open one closes the block and is
               refused. */
            const size_t n = r[3] <= 60 ? r[3] : 60;
            if (!half.config_mode || type != half.open_block) {
                half.open_block = -1;
                REPLY(0x02, 0x00, 0x07);
                return;
            }
            /* One spare byte beyond the data is allocated each time. */
            half.blocks[type] = realloc(half.blocks[type], half.block_len[type] + n + 1);
            memcpy(half.blocks[type] + half.block_len[type], r + 4, n);
            half.block_len[type] += n;
            REPLY(0x02, 0x01, 0x07);
            return;
        }
        case 0x08:
            REPLY(0x02, 0x01, 0x08);
            /* Restarts into the firmware. */
            restart(0);
            return;
        default:
            REPLY(0x02, 0x00, command);
    }
}

/* CRC-16 (reflected, polynomial 0xA001, start 0) over a page, as the boot loader checks it. */
static uint16_t crc16(const uint8_t *data, size_t n) {
    uint16_t crc = 0;
    for (size_t i = 0; i < n; ++i) {
        crc ^= data[i];
        for (int b = 0; b < 8; ++b)
            crc = crc & 1 ? (uint16_t)(crc >> 1 ^ 0xA001) : (uint16_t)(crc >> 1);
    }
    return crc;
}

static void boot_loader_command(const uint8_t *r) {
    /* An unlock matches the first five bytes of the report, with no report ID check. */
    static const uint8_t keys[] = {0x70, 0x71, 0x23, 0xF9, 0xD4};
    if (memcmp(r, keys, sizeof(keys)) == 0) {
        half.unlocked = 1;
        REPLY(0x02, 0x01);
        return;
    }
    if (r[0] != 0x01) return;
    const uint8_t command = r[1];
    /* Computed from the page selected before this report, so a 0x03 affects only the reports after
       it. */
    uint8_t *page = half.flash + (size_t)half.page * PAGE;
    switch (command) {
        case 0x03:
            /* The mask keeps the page inside the 128 pages of flash. */
            half.page = r[3] & 0x7F;
            half.write_offset = half.read_offset = 0;
            REPLY(0x02, 0x01, 0x03, r[3]);
            return;
        case 0x05:
            if (!half.unlocked) {
                REPLY(0x02, 0x00, 0x05);
                return;
            }
            memset(page, 0xFF, PAGE);
            REPLY(0x02, 0x01, 0x05);
            return;
        case 0x06: {
            const uint8_t n = r[2];
            /* At most 61 bytes, taken from r[3] on, and the write must stay within the current
               page. */
            if (!half.unlocked || n > 61 || half.write_offset + n > PAGE) {
                REPLY(0x02, 0x00, 0x06);
                return;
            }
            /* Flash bits only go from 1 to 0: a write without an erase shows. */
            for (size_t i = 0; i < n; ++i) page[half.write_offset + i] &= r[3 + i];
            half.write_offset += n;
            REPLY(0x02, 0x01, 0x06, n);
            return;
        }
        case 0x07: {
            /* Covers the whole page and needs no unlock. The reply carries it high byte first. */
            const uint16_t crc = crc16(page, PAGE);
            REPLY(0x02, 0x01, 0x07, 0x00, (uint8_t)(crc >> 8), (uint8_t)crc);
            return;
        }
        case 0x04: {
            const uint8_t n = r[2];
            /* At most 60 bytes, no unlock needed. The read offset advances, so repeated reads walk
               through the page. */
            if (n > 60 || half.read_offset + n > PAGE) {
                REPLY(0x02, 0x00, 0x04, n);
                return;
            }
            uint8_t out[REPORT] = {0x02, 0x01, 0x04, n};
            memcpy(out + 4, page + half.read_offset, n);
            half.read_offset += n;
            reply(out, REPORT);
            return;
        }
        case 0x08:
            REPLY(0x02, 0x01, 0x08);
            restart(0);
            return;
        default:
            REPLY(0x02, 0x00, command);
    }
}

/* ---- Events from the kernel ---------------------------------------------------------------- */

static void output(struct device *d, const uint8_t *data, size_t n) {
    /* Every output report is printed first, whatever happens to it next. */
    hex_line("out", data, n);
    if (n == 0) return;
    /* LED report: on the keyboard device, not booted, carrying the keyboard's report ID. It prints
       the byte after the ID, or nothing if there is none. */
    if (d->keyboard && !half.boot && data[0] == (half.split ? 0x01 : 0x04)) {
        hex_line("led", data + 1, n > 1 ? 1 : 0);
        return;
    }
    /* Only the configuration device's reports reach the handlers. The zero-padded copy lets them
       read fixed offsets of shorter reports. */
    if (!d->config) return;
    uint8_t report[REPORT] = {0};
    memcpy(report, data, n < REPORT ? n : REPORT);
    if (half.boot) {
        boot_loader_command(report);
    } else {
        firmware(report);
    }
}

static void kernel_event(struct device *d) {
    struct uhid_event ev;
    ssize_t n = read(d->fd, &ev, sizeof(ev));
    if (n <= 0) return;
    switch (ev.type) {
        case UHID_START:
            d->started = 1;
            {
                int all = 1;
                /* With two devices, "ready" waits for the second start. */
                for (int i = 0; i < half.devices; ++i) all = all && half.dev[i].started;
                if (all) say("ready %s", half.boot ? "bootloader" : "firmware");
            }
            break;
        case UHID_OUTPUT:
            output(d, ev.u.output.data, ev.u.output.size);
            break;
        case UHID_GET_REPORT: {
            struct uhid_event answer;
            memset(&answer, 0, sizeof(answer));
            answer.type = UHID_GET_REPORT_REPLY;
            answer.u.get_report_reply.id = ev.u.get_report.id;
            /* Feature reads are always refused with EIO. */
            answer.u.get_report_reply.err = EIO;
            uhid_write(d->fd, &answer);
            break;
        }
        case UHID_SET_REPORT: {
            /* Feature writes are printed and acknowledged, but never reach the firmware or boot
               loader handlers. */
            hex_line("out", ev.u.set_report.data, ev.u.set_report.size);
            struct uhid_event answer;
            memset(&answer, 0, sizeof(answer));
            answer.type = UHID_SET_REPORT_REPLY;
            answer.u.set_report_reply.id = ev.u.set_report.id;
            answer.u.set_report_reply.err = 0;
            uhid_write(d->fd, &answer);
            break;
        }
        default:
            break;
    }
}

/* ---- Input reports ------------------------------------------------------------------------- */

static void key_report(void) {
    /* 9 bytes: report ID, modifier bits, a zero byte, then the six key slots. */
    uint8_t report[9] = {(uint8_t)(half.split ? 0x01 : 0x04), half.modifiers, 0};
    memcpy(report + 3, half.keys, 6);
    /* The timestamp is printed before the write, so a reader can measure from the moment the
       kernel receives the report. */
    say("input %lld", now_ns());
    input(device_with(1), report, sizeof(report));
}

/* dx and dy are sent as 16-bit little-endian values and the wheel as one byte; values outside
   those ranges are truncated. */
static void mouse_report(int buttons, int dx, int dy, int wheel) {
    uint8_t report[7] = {(uint8_t)(half.split ? 0x02 : 0x05),
                         (uint8_t)buttons,
                         (uint8_t)dx,
                         (uint8_t)(dx >> 8),
                         (uint8_t)dy,
                         (uint8_t)(dy >> 8),
                         (uint8_t)wheel};
    input(device_with(1), report, sizeof(report));
}

static void key(unsigned usage, int down) {
    if (usage >= 0xE0 && usage <= 0xE7) {
        /* E0 is bit 0 and E7 bit 7; E1, for example, sets 0x02. */
        const uint8_t bit = (uint8_t)(1u << (usage - 0xE0));
        half.modifiers = down ? half.modifiers | bit : half.modifiers & (uint8_t)~bit;
    } else {
        int i;
        for (i = 0; i < 6 && half.keys[i] != usage; ++i) {
        }
        /* A key already held is not added twice, and a seventh key finds no free slot and is
           dropped. A report goes out in every case, even when nothing changed. */
        if (down && i == 6) {
            for (i = 0; i < 6 && half.keys[i]; ++i) {
            }
            if (i < 6) half.keys[i] = (uint8_t)usage;
        } else if (!down && i < 6) {
            half.keys[i] = 0;
        }
    }
    key_report();
}

static void stream(void) {
    /* Mouse motion back and forth and empty key reports: traffic, but no key presses. */
    mouse_report(0, half.stream_phase & 1 ? -1 : 1, 0, 0);
    uint8_t report[9] = {(uint8_t)(half.split ? 0x01 : 0x04), half.modifiers, 0};
    memcpy(report + 3, half.keys, 6);
    input(device_with(1), report, sizeof(report));
    ++half.stream_phase;
}

static void pause_ms(int ms) {
    if (ms <= 0) return;
    struct timespec t = {ms / 1000, (long)(ms % 1000) * 1000000L};
    /* After a signal, nanosleep resumes with the time that was left. */
    while (nanosleep(&t, &t) != 0 && errno == EINTR) {
    }
}

/* Blocks the whole loop: no command or kernel event is served meanwhile. With "moves 3 10 0 8 4",
   04 goes down, reports follow at 8, 16 and 24 ms, and 04 comes up at 32 ms. */
static void timed_moves(int count, int dx, int dy, int ms, const char *held) {
    const unsigned usage = held[0] ? (unsigned)strtoul(held, NULL, 16) : 0;
    if (held[0]) key(usage, 1);
    for (int i = 0; i < count; ++i) {
        pause_ms(ms);
        mouse_report(half.buttons, dx, dy, 0);
    }
    if (held[0]) {
        pause_ms(ms);
        key(usage, 0);
    }
}

static void command(char *line) {
    char word[32] = "", arg[256] = "";
    int a = 0, b = 0;
    /* Only the command word and first argument are read here; numeric commands parse the line
       again. */
    sscanf(line, "%31s %255s", word, arg);
    if (!strcmp(word, "press") || !strcmp(word, "release") || !strcmp(word, "tap")) {
        const unsigned usage = (unsigned)strtoul(arg, NULL, 16);
        /* tap runs both branches: a press, then a release. */
        if (strcmp(word, "release")) key(usage, 1);
        if (strcmp(word, "press")) key(usage, 0);
    } else if (!strcmp(word, "move") && sscanf(line, "%*s %d %d", &a, &b) == 2) {
        mouse_report(half.buttons, a, b, 0);
    } else if (!strcmp(word, "moves")) {
        int count = 0, ms = 0;
        char key[16] = "";
        /* Four numbers are required; the held key is optional. */
        if (sscanf(line, "%*s %d %d %d %d %15s", &count, &a, &b, &ms, key) >= 4) {
            timed_moves(count, a, b, ms, key);
        }
    } else if (!strcmp(word, "button")) {
        half.buttons = (int)strtol(arg, NULL, 16);
        mouse_report(half.buttons, 0, 0, 0);
    } else if (!strcmp(word, "wheel") && sscanf(line, "%*s %d", &a) == 1) {
        mouse_report(half.buttons, 0, 0, a);
    } else if (!strcmp(word, "stream")) {
        /* Any argument but "on" turns streaming off. The first report is due at once. */
        half.streaming = !strcmp(arg, "on");
        half.next_stream_ms = now_ms();
    } else if (!strcmp(word, "unplug")) {
        if (half.plugged) unplug();
    } else if (!strcmp(word, "plug")) {
        if (!half.plugged) plug();
    } else if (!strcmp(word, "block")) {
        /* The type is masked to 0..255. An empty block prints the tag with no hex. */
        const int type = atoi(arg) & 0xFF;
        char tag[32];
        snprintf(tag, sizeof(tag), "block %d", type);
        hex_line(tag, half.blocks[type] ? half.blocks[type] : (const uint8_t *)"",
                 half.block_len[type]);
    } else if (!strcmp(word, "rf")) {
        /* The three bytes printed as one number, first byte highest. */
        say("rf %u", (unsigned)half.memory_rf[0] << 16 | (unsigned)half.memory_rf[1] << 8 |
                         half.memory_rf[2]);
    } else if (!strcmp(word, "flash")) {
        /* If the file cannot be opened, nothing is written, and "ok" is still printed. */
        FILE *f = fopen(arg, "wb");
        if (f) {
            fwrite(half.flash, 1, sizeof(half.flash), f);
            fclose(f);
        }
    } else if (!strcmp(word, "quit")) {
        /* Exits without printing "ok". */
        exit(0);
    } else if (word[0]) {
        say("unknown %s", word);
        return;
    }
    say("ok");
}

int main(int argc, char **argv) {
    snprintf(half.product, sizeof(half.product), "Tandemic Glide - Left");
    for (int i = 1; i < argc; ++i) {
        if (!strcmp(argv[i], "--product") && i + 1 < argc) {
            snprintf(half.product, sizeof(half.product), "%s", argv[++i]);
        } else if (!strcmp(argv[i], "--split")) {
            half.split = 1;
        } else {
            fprintf(stderr, "usage: uhid_half [--product NAME] [--split]\n");
            return 2;
        }
    }
    /* The old firmware: anything but erased flash, so a write without an erase shows. */
    for (size_t i = 0; i < sizeof(half.flash); ++i) half.flash[i] = (uint8_t)((i * 7 + 3) & 0x7F);
    half.memory_rf[0] = 0x23;
    half.memory_rf[1] = 0xCA;
    half.memory_rf[2] = 0xCE; /* 2345678 */
    half.open_block = -1;
    plug();

    char buffer[4096];
    size_t used = 0;
    for (;;) {
        struct pollfd fds[3];
        int n = 0;
        fds[n++] = (struct pollfd){.fd = STDIN_FILENO, .events = POLLIN};
        for (int i = 0; i < half.devices; ++i)
            fds[n++] = (struct pollfd){.fd = half.dev[i].fd, .events = POLLIN};
        /* With no restart and no stream pending, poll waits only for input. */
        int timeout = -1;
        if (half.restart_at_ms) timeout = (int)(half.restart_at_ms - now_ms());
        if (half.streaming) {
            int t = (int)(half.next_stream_ms - now_ms());
            if (timeout < 0 || t < timeout) timeout = t;
        }
        /* A deadline that has passed gives a negative wait, and anything below -1 is raised to 0
           so poll returns at once. */
        if (timeout < -1) timeout = 0;
        if (poll(fds, (nfds_t)n, timeout) < 0 && errno != EINTR) return 1;
        /* kernel_event can unplug the devices through a restart, so the loop stops at whichever
           count is smaller. fds[1 + i] matches dev[i]. */
        const int devices = half.devices;
        for (int i = 0; i < devices && i < half.devices; ++i) {
            if (fds[1 + i].revents & POLLIN) kernel_event(&half.dev[i]);
        }
        if (half.restart_at_ms && now_ms() >= half.restart_at_ms) {
            half.restart_at_ms = 0;
            half.boot = half.restart_boot;
            /* A complete configuration block names the half from its next start on. */
            if (!half.boot && half.block_len[1] == CONFIG_BLOCK) {
                const size_t n = half.blocks[1][0] < 25 ? half.blocks[1][0] : 25;
                memcpy(half.product, half.blocks[1] + 1, n);
                half.product[n] = '\0';
            }
            plug();
        }
        /* A stream report every 4 ms, and only while plugged. */
        if (half.streaming && half.plugged && now_ms() >= half.next_stream_ms) {
            stream();
            half.next_stream_ms = now_ms() + 4;
        }
        if (fds[0].revents & (POLLIN | POLLHUP)) {
            /* One byte is held back. A partial line stays in the buffer until its newline arrives,
               and end of input ends the program. */
            ssize_t got = read(STDIN_FILENO, buffer + used, sizeof(buffer) - 1 - used);
            if (got <= 0) return 0;
            used += (size_t)got;
            char *start = buffer, *end;
            /* Each complete line runs as a command; the unfinished rest moves to the front. */
            while ((end = memchr(start, '\n', used - (size_t)(start - buffer)))) {
                *end = '\0';
                command(start);
                start = end + 1;
            }
            used -= (size_t)(start - buffer);
            memmove(buffer, start, used);
        }
    }
}
