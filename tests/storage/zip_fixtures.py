#!/usr/bin/env python3
"""Archives made and checked by Python's zipfile, for the zip access layer's tests.

  zip_fixtures.py check ARCHIVE MANIFEST
      The archive passes zipfile's CRC test, its names are exactly the manifest's names in order,
      each entry holds the manifest's bytes and every non-empty entry is deflated. MANIFEST holds
      one line per entry: the name as stored, a tab, the content in hex. Prints OK or the faults.
  zip_fixtures.py make KIND ARCHIVE
      Writes one of the fixtures below.
  zip_fixtures.py names ARCHIVE
      Prints the names as zipfile reads them, one a line, each followed by a tab and whether its
      entry carries the UTF-8 flag (0 or 1).
"""
import sys
import zipfile


def check(archive, manifest):
    expected = []
    with open(manifest, encoding="utf-8") as f:
        for line in f.read().splitlines():
            name, _, content = line.partition("\t")
            expected.append((name, bytes.fromhex(content)))
    faults = []
    with zipfile.ZipFile(archive) as z:
        bad = z.testzip()
        if bad is not None:
            faults.append("bad CRC in " + bad)
        names = z.namelist()
        if names != [n for n, _ in expected]:
            faults.append("names %r, expected %r" % (names, [n for n, _ in expected]))
        for name, content in expected:
            if name not in names:
                continue
            info = z.getinfo(name)
            if z.read(name) != content:
                faults.append("content of %s differs" % name)
            if content and info.compress_type != zipfile.ZIP_DEFLATED:
                faults.append("%s is not deflated" % name)
    print("\n".join(faults) if faults else "OK")


def add_dir_bit_entry(z, name, data):
    # A file-like name marked as a folder only by the MS-DOS directory attribute.
    info = zipfile.ZipInfo(name)
    info.create_system = 0
    info.external_attr = 0x10
    z.writestr(info, data)


class Cp437Info(zipfile.ZipInfo):
    # Stored as CP437 without the UTF-8 flag, as DOS-era tools and Info-ZIP on DOS write names.
    __slots__ = ()

    def _encodeFilenameFlags(self):
        return self.filename.encode("cp437"), self.flag_bits


def write_cp437(z, name, data):
    z.writestr(Cp437Info(name), data)


FIXTURES = {
    # Folder entries as Python and most tools write them.
    "dirs": lambda z: (z.writestr("D/", b""), z.writestr("D/E/", b""), z.writestr("D/E/f.txt", b"f"),
                       z.writestr("Only/", b""), z.writestr("top.txt", b"top")),
    "utf8": lambda z: (z.writestr("Größe/naïve.txt", "ü".encode()), z.writestr("日本.txt", b"jp")),
    "twins": lambda z: (z.writestr("Data/File.xml", b"first"), z.writestr("data/file.XML", b"second"),
                        z.writestr("other.txt", b"o")),
    "backslash": lambda z: (z.writestr("A\\b.txt", b"stored with a backslash"),
                            z.writestr("A/c.txt", b"stored with a slash")),
    "dirbit": lambda z: (add_dir_bit_entry(z, "Folder", b""), z.writestr("Folder/x.txt", b"x")),
    "cp437": lambda z: (write_cp437(z, "Größe/Ü.txt", b"u"), z.writestr("plain.txt", b"p")),
    "star": lambda z: (z.writestr("*", b"star"), z.writestr("a.txt", b"a"), z.writestr("S/*", b"s"),
                       z.writestr("S/t.txt", b"t")),
}


def make(kind, archive):
    with zipfile.ZipFile(archive, "w", zipfile.ZIP_DEFLATED) as z:
        FIXTURES[kind](z)


def names(archive):
    with zipfile.ZipFile(archive) as z:
        for info in z.infolist():
            sys.stdout.buffer.write(("%s\t%d\n" % (info.filename, info.flag_bits >> 11 & 1)).encode())


if __name__ == "__main__":
    if sys.argv[1] == "check":
        check(sys.argv[2], sys.argv[3])
    elif sys.argv[1] == "names":
        names(sys.argv[2])
    else:
        make(sys.argv[2], sys.argv[3])
