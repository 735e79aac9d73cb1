#!/usr/bin/python3
"""Damages database files made by the sqlite3 program in one precise way each, for the
SQLite reader's edge cases.

usage: sqlite_patch.py CASE OUT

CASE names the damage (see CASES below); OUT is the file written. Every base file is made by
the sqlite3 program; only the bytes the case is about are changed afterwards.
"""
import os
import struct
import subprocess
import sys
import tempfile


def made_by_sqlite(sql, page_size=512, encoding=None):
    """The bytes of a database the sqlite3 program makes from sql."""
    with tempfile.TemporaryDirectory() as d:
        db = os.path.join(d, "base.db")
        script = f"PRAGMA page_size={page_size};\n"
        if encoding:
            script += f"PRAGMA encoding='{encoding}';\n"
        result = subprocess.run(["sqlite3", "-batch", db], input=script + sql, capture_output=True, text=True)
        if result.returncode != 0 or result.stderr.strip():
            sys.exit("sqlite3 failed: " + result.stderr)
        with open(db, "rb") as f:
            return bytearray(f.read())


def varint(v):
    if v > 0x00FFFFFFFFFFFFFF:
        out = [v & 0xFF]
        v >>= 8
        for _ in range(8):
            out.append(0x80 | (v & 0x7F))
            v >>= 7
        return bytes(reversed(out))
    out = [v & 0x7F]
    v >>= 7
    while v:
        out.append(0x80 | (v & 0x7F))
        v >>= 7
    return bytes(reversed(out))


def read_varint(data, at):
    v = 0
    for i in range(9):
        b = data[at + i]
        if i == 8:
            return (v << 8) | b, at + 9
        v = (v << 7) | (b & 0x7F)
        if not b & 0x80:
            return v, at + i + 1


class Image:
    def __init__(self, data):
        self.data = data
        self.page_size = struct.unpack(">H", data[16:18])[0]
        if self.page_size == 1:
            self.page_size = 65536
        self.usable = self.page_size - data[20]

    def pages(self):
        return len(self.data) // self.page_size

    def at(self, n):
        return (n - 1) * self.page_size

    def header(self, n):
        return self.at(n) + (100 if n == 1 else 0)

    def put(self, offset, raw):
        self.data[offset:offset + len(raw)] = raw

    def u16(self, offset):
        return struct.unpack(">H", self.data[offset:offset + 2])[0]

    def append_page(self):
        self.data += bytes(self.page_size)
        self.put(28, struct.pack(">I", self.pages()))
        return self.pages()

    def cell(self, n, i):
        """Offset of cell i of page n."""
        h = self.header(n)
        start = h + (12 if self.data[h] in (2, 5) else 8)
        return self.at(n) + self.u16(start + 2 * i)

    def set_interior(self, n, children, right):
        """Page n becomes an interior table page with the given (child, key) cells."""
        base = self.at(n)
        self.data[base + (100 if n == 1 else 0):base + self.page_size] = bytes(self.page_size - (100 if n == 1 else 0))
        h = self.header(n)
        content = self.usable
        pointers = []
        for child, key in children:
            raw = struct.pack(">I", child) + varint(key)
            content -= len(raw)
            self.put(base + content, raw)
            pointers.append(content)
        self.put(h, bytes([5]) + struct.pack(">HHH", 0, len(pointers), content) + b"\0" + struct.pack(">I", right))
        for i, p in enumerate(pointers):
            self.put(h + 12 + 2 * i, struct.pack(">H", p))

    def set_leaf(self, n, cells, pointers=None):
        """Page n becomes a leaf table page holding the raw cells (or the given pointers)."""
        base = self.at(n)
        h = self.header(n)
        self.data[h:base + self.page_size] = bytes(base + self.page_size - h)
        content = self.usable
        offsets = []
        for raw in cells:
            content -= len(raw)
            self.put(base + content, raw)
            offsets.append(content)
        offsets = pointers if pointers is not None else offsets
        self.put(h, bytes([13]) + struct.pack(">HHH", 0, len(offsets), content) + b"\0")
        for i, p in enumerate(offsets):
            self.put(h + 8 + 2 * i, struct.pack(">H", p))


def record(*values):
    """A record of (serial type, body bytes) pairs or plain Python values."""
    types, body = b"", b""
    for v in values:
        if isinstance(v, tuple):
            serial, raw = v
        elif v is None:
            serial, raw = 0, b""
        elif isinstance(v, int):
            serial, raw = 6, struct.pack(">q", v)
        elif isinstance(v, float):
            serial, raw = 7, struct.pack(">d", v)
        elif isinstance(v, str):
            raw = v.encode()
            serial = 13 + 2 * len(raw)
        else:
            raw = bytes(v)
            serial = 12 + 2 * len(raw)
        types += varint(serial)
        body += raw
    n = len(types) + 1
    if n > 127:
        n = len(types) + 2
    return varint(n) + types + body


def leaf_cell(rowid, payload):
    return varint(len(payload)) + varint(rowid) + payload


def payload_cell(img, rowid, payload):
    """A leaf cell of this payload; what does not stay on the leaf goes to new overflow pages."""
    usable, size = img.usable, len(payload)
    max_local, min_local = usable - 35, (usable - 12) * 32 // 255 - 23
    if size <= max_local:
        return leaf_cell(rowid, payload)
    k = min_local + (size - min_local) % (usable - 4)
    local = k if k <= max_local else min_local
    rest = payload[local:]
    pages = [img.append_page() for _ in range(0, len(rest), usable - 4)]
    for i, n in enumerate(pages):
        following = pages[i + 1] if i + 1 < len(pages) else 0
        img.put(img.at(n), struct.pack(">I", following) + rest[i * (usable - 4):(i + 1) * (usable - 4)])
    return varint(size) + varint(rowid) + payload[:local] + struct.pack(">I", pages[0])


def fill_table(img, root, cells):
    """The cells on leaves appended to the file, under `root` as one interior page."""
    leaves, current, used = [], [], 0
    for cell in cells:
        if used + len(cell) + 2 > img.usable - 8 and current:
            leaves.append(current)
            current, used = [], 0
        current.append(cell)
        used += len(cell) + 2
    leaves.append(current)
    pages = []
    for group in leaves:
        n = img.append_page()
        img.set_leaf(n, group)
        pages.append(n)
    img.set_interior(root, [(n, i) for i, n in enumerate(pages[:-1])], pages[-1])


def with_schema_sql(img, sql):
    """Page 1 holds one schema row, table t at root 2, with this (possibly huge) text."""
    img.set_leaf(1, [payload_cell(img, 1, record("table", "t", "t", 2, sql))])


def wide_sql(columns):
    return "CREATE TABLE t (" + ", ".join(f"c{i}" for i in range(columns)) + ")"


def hostile_wide_nulls():
    # A million empty records read as 16,384 columns each.
    img = Image(made_by_sqlite("CREATE TABLE t (a);", page_size=65536))
    with_schema_sql(img, wide_sql(16384))
    fill_table(img, 2, [leaf_cell(r, b"\x01") for r in range(1, 1000001)])
    return img


def hostile_shared_overflow():
    # 600 cells of 400 KB each, all sharing one chain of 100 overflow pages.
    img = Image(made_by_sqlite("CREATE TABLE t (a);", page_size=4096))
    chain = payload_cell(img, 1, record(bytes(489 + 100 * 4092 - 5)))
    size, at = read_varint(chain, 0)
    _, at = read_varint(chain, at)
    tail = chain[at:]
    fill_table(img, 2, [varint(size) + varint(r) + tail for r in range(1, 601)])
    return img


def hostile_long_sql():
    # A schema text of 16 MiB that opens parentheses and never closes them.
    img = Image(made_by_sqlite("CREATE TABLE t (a);", page_size=65536))
    with_schema_sql(img, "CREATE TABLE t (a CHECK (" + "(" * (16 << 20))
    return img


def hostile_null_headers():
    # Records whose headers are nothing but one-byte Null serial types.
    img = Image(made_by_sqlite("CREATE TABLE t (a);", page_size=65536))
    with_schema_sql(img, wide_sql(16384))
    fill_table(img, 2, [leaf_cell(r, varint(16384) + bytes(16381)) for r in range(1, 301)])
    return img


ONE_ROW = "CREATE TABLE t (a); INSERT INTO t VALUES ('x');"
# One text in a row of its own: the payload is the text and three header bytes.
LOCAL_EDGE = "CREATE TABLE t (a); INSERT INTO t VALUES (substr(hex(zeroblob({0})), 1, {0}));"
MANY_ROWS = """CREATE TABLE t (id INTEGER PRIMARY KEY, a);
WITH RECURSIVE k(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM k WHERE i < {0}) INSERT INTO t (a) SELECT i % 7 FROM k;"""


def chain(levels):
    img = Image(made_by_sqlite(ONE_ROW))
    leaf = bytes(img.data[img.at(2):img.at(3)])
    pages = [2] + [img.append_page() for _ in range(levels - 1)]
    for upper, lower in zip(pages, pages[1:]):
        img.set_interior(upper, [], lower)
    img.put(img.at(pages[-1]), leaf)
    return img


def long_text(length):
    img = Image(made_by_sqlite(f"CREATE TABLE t (a); INSERT INTO t VALUES (substr(hex(zeroblob({length})), 1, {length}));"))
    cell = img.cell(2, 0)
    size, at = read_varint(img.data, cell)
    _, at = read_varint(img.data, at)
    max_local = img.usable - 35
    min_local = (img.usable - 12) * 32 // 255 - 23
    k = min_local + (size - min_local) % (img.usable - 4)
    local = k if k <= max_local else min_local
    return img, at + local  # the offset of the first overflow page number


def schema_rows(*rows):
    """A database whose page 1 holds exactly these schema records (rowids 1, 2, ...)."""
    img = Image(made_by_sqlite("CREATE TABLE t (a INTEGER PRIMARY KEY, b); INSERT INTO t VALUES (1, 'one'), (2, 'two');"))
    img.set_leaf(1, [leaf_cell(i + 1, r) for i, r in enumerate(rows)])
    return img


def t_row(root=2, sql="CREATE TABLE t (a INTEGER PRIMARY KEY, b)", kind="table", name="t"):
    return record(kind, name, name, root, sql)


def utf16_text(patch):
    img = Image(made_by_sqlite("CREATE TABLE t (a); INSERT INTO t VALUES ('abc');", encoding="UTF-16le"))
    cell = img.cell(2, 0)
    _, at = read_varint(img.data, cell)
    _, at = read_varint(img.data, at)
    patch(img, at)  # at: the record's header length byte
    return img


def set_serial_and_text(img, at, serial, text=None):
    img.data[at + 1] = serial
    if text is not None:
        img.put(at + 2, text)


CASES = {
    "hostile-wide-nulls": hostile_wide_nulls,
    "hostile-shared-overflow": hostile_shared_overflow,
    "hostile-long-sql": hostile_long_sql,
    "hostile-null-headers": hostile_null_headers,
    "plain": lambda: Image(made_by_sqlite("CREATE TABLE t (id INTEGER PRIMARY KEY, v); "
                                          "INSERT INTO t (v) VALUES ('one'), (2), (3.5);")),
    "levels-65": lambda: chain(65),
    "levels-66": lambda: chain(66),
    "shared-child": lambda: (lambda img: (img.put(img.at(3), img.data[img.at(2):img.at(3)]),
                                          img.set_interior(2, [(3, 1)], 3), img)[-1])(
        (lambda i: (i.append_page(), i)[-1])(Image(made_by_sqlite(ONE_ROW)))),
    "cycle": lambda: (lambda img: (img.set_interior(2, [], 3), img.set_interior(3, [], 2), img)[-1])(
        (lambda i: (i.append_page(), i)[-1])(Image(made_by_sqlite(ONE_ROW)))),
    "child-past-end": lambda: (lambda img: (img.set_interior(2, [(9, 1)], 3), img)[-1])(Image(made_by_sqlite(ONE_ROW))),
    "overflow-past-end": lambda: (lambda r: (r[0].put(r[1], struct.pack(">I", 999)), r[0])[-1])(long_text(2000)),
    "overflow-self": lambda: (lambda r: (lambda first: (r[0].put(r[0].at(first), struct.pack(">I", first)), r[0])[-1])(
        struct.unpack(">I", r[0].data[r[1]:r[1] + 4])[0]))(long_text(3000)),
    "pointer-at-usable": lambda: (lambda img: (img.set_leaf(2, [leaf_cell(1, record("x"))], [img.usable]), img)[-1])(
        Image(made_by_sqlite(ONE_ROW))),
    "payload-2-63": lambda: (lambda img: (img.set_leaf(2, [varint(1 << 63) + varint(1) + bytes(8)]), img)[-1])(
        Image(made_by_sqlite(ONE_ROW))),
    "serial-10": lambda: (lambda img: (img.set_leaf(2, [leaf_cell(1, record((10, b"")))]), img)[-1])(
        Image(made_by_sqlite(ONE_ROW))),
    "serial-11": lambda: (lambda img: (img.set_leaf(2, [leaf_cell(1, record((11, b"")))]), img)[-1])(
        Image(made_by_sqlite(ONE_ROW))),
    "bad-utf8": lambda: (lambda img: (img.set_leaf(2, [leaf_cell(1, record((15, b"\xff")))]), img)[-1])(
        Image(made_by_sqlite(ONE_ROW))),
    "utf16-odd": lambda: utf16_text(lambda img, at: set_serial_and_text(img, at, 23)),
    "utf16-lone-high": lambda: utf16_text(lambda img, at: set_serial_and_text(img, at, 25, b"a\x00\x00\xd8c\x00")),
    "utf16-lone-low": lambda: utf16_text(lambda img, at: set_serial_and_text(img, at, 25, b"a\x00\x00\xdcc\x00")),
    "utf16-pair": lambda: utf16_text(lambda img, at: set_serial_and_text(img, at, 25, b"=\xd8\x00\xdec\x00")),
    "alias-past-stored": lambda: (lambda img: (img.set_leaf(2, [leaf_cell(7, record("x"))]), img)[-1])(
        Image(made_by_sqlite("CREATE TABLE t (a, id INTEGER PRIMARY KEY); INSERT INTO t VALUES ('x', 7);"))),
    "payload-4061": lambda: Image(made_by_sqlite(LOCAL_EDGE.format(4058), page_size=4096)),
    "payload-4062": lambda: Image(made_by_sqlite(LOCAL_EDGE.format(4059), page_size=4096)),
    "alias-empty-record": lambda: (lambda img: (img.set_leaf(2, [leaf_cell(4, record())]), img)[-1])(
        Image(made_by_sqlite("CREATE TABLE t (id INTEGER PRIMARY KEY); INSERT INTO t VALUES (4);"))),
    "seven-columns": lambda: Image(made_by_sqlite("CREATE TABLE t (a, b, c, d, e, f, g); CREATE TABLE u (a);")),
    "long-text": lambda: long_text(3000)[0],
    "infinite-real": lambda: Image(made_by_sqlite("CREATE TABLE t (a); INSERT INTO t VALUES (1e999);")),
    "nan-real": lambda: (lambda img: (img.set_leaf(2, [leaf_cell(1, record((7, b"\x7f\xf8" + bytes(6))))]), img)[-1])(
        Image(made_by_sqlite(ONE_ROW))),
    "rows-1000000": lambda: Image(made_by_sqlite(MANY_ROWS.format(1000000), page_size=4096)),
    "rows-1000001": lambda: Image(made_by_sqlite(MANY_ROWS.format(1000001), page_size=4096)),
    "page-type-2": lambda: (lambda img: (img.put(img.at(2), b"\x02"), img)[-1])(Image(made_by_sqlite(ONE_ROW))),
    "page-type-10": lambda: (lambda img: (img.put(img.at(2), b"\x0a"), img)[-1])(Image(made_by_sqlite(ONE_ROW))),
    "page-type-11": lambda: (lambda img: (img.put(img.at(2), b"\x0b"), img)[-1])(Image(made_by_sqlite(ONE_ROW))),
    "schema-type-null": lambda: schema_rows(record(None, "t", "t", 2, "CREATE TABLE t (a INTEGER PRIMARY KEY, b)")),
    "schema-index-name-null": lambda: schema_rows(t_row(), record("index", None, "t", 3, None)),
    "schema-root-2-32": lambda: schema_rows(t_row(root=1 << 32)),
    "schema-root-zero": lambda: schema_rows(t_row(root=0), t_row(root=2, name="u")),
    "schema-sql-not-text": lambda: schema_rows(record("table", "t", "t", 2, 5), t_row(root=2, name="u")),
    "schema-repeated-root": lambda: schema_rows(t_row(name="first"), t_row(kind="TABLE", name="second")),
    "schema-six-columns": lambda: schema_rows(record("table", "t", "t", 2, "CREATE TABLE t (a)", 6)),
    "schema-bad-sql": lambda: schema_rows(t_row(sql="CREATE TABLE t (a /* open"), t_row(name="u")),
}


def main():
    case, out = sys.argv[1], sys.argv[2]
    if case not in CASES:
        sys.exit("unknown case " + case)
    img = CASES[case]()
    with open(out, "wb") as f:
        f.write(img.data)


if __name__ == "__main__":
    main()
