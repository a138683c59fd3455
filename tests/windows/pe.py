"""Reads what Windows' loader and Explorer see in a PE image: machine, flags,
exports, imports and the version resource. Plain Python, no Windows tools."""

import struct

IMAGE_FILE_DLL = 0x2000
MACHINE_AMD64 = 0x8664
RT_VERSION = 16


class PEError(Exception):
    pass


class PEImage:
    def __init__(self, data: bytes):
        self.data = data
        if data[:2] != b"MZ":
            raise PEError("no MZ header")
        pe = struct.unpack_from("<I", data, 0x3C)[0]
        if data[pe:pe + 4] != b"PE\0\0":
            raise PEError("no PE signature")
        (self.machine, nsections, _, self.symbol_table, self.symbol_count,
         opt_size, self.characteristics) = struct.unpack_from("<HHIIIHH", data, pe + 4)
        opt = pe + 24
        self.magic = struct.unpack_from("<H", data, opt)[0]
        if self.magic != 0x20B:
            raise PEError("not a PE32+ image")
        ndirs = struct.unpack_from("<I", data, opt + 108)[0]
        self.directories = [struct.unpack_from("<II", data, opt + 112 + 8 * i) for i in range(ndirs)]
        self.sections = []
        table = opt + opt_size
        for i in range(nsections):
            name, vsize, vaddr, rawsize, rawptr = struct.unpack_from("<8sIIII", data, table + 40 * i)
            self.sections.append((name.rstrip(b"\0").decode("latin-1"), vaddr, max(vsize, rawsize), rawptr, rawsize))

    @property
    def is_dll(self):
        return bool(self.characteristics & IMAGE_FILE_DLL)

    def offset(self, rva):
        for _, vaddr, size, rawptr, rawsize in self.sections:
            if vaddr <= rva < vaddr + size:
                if rva - vaddr >= rawsize:
                    raise PEError("RVA 0x%x lies in uninitialised data" % rva)
                return rawptr + rva - vaddr
        raise PEError("RVA 0x%x is in no section" % rva)

    def cstring(self, rva):
        start = self.offset(rva)
        end = self.data.index(b"\0", start)
        return self.data[start:end].decode("latin-1")

    def directory(self, index):
        if index >= len(self.directories):
            return (0, 0)
        return self.directories[index]

    def exports(self):
        rva, size = self.directory(0)
        if not rva:
            return []
        o = self.offset(rva)
        nfunctions, nnames, _, names_rva = struct.unpack_from("<IIII", self.data, o + 20)
        names = [self.cstring(struct.unpack_from("<I", self.data, self.offset(names_rva) + 4 * i)[0]) for i in range(nnames)]
        # An export without a name would be reachable by ordinal only.
        return names + ["#ordinal"] * max(0, nfunctions - nnames)

    def imports(self):
        dlls = []
        for index, entry_size, name_field in ((1, 20, 12), (13, 32, 4)):  # normal and delay-load imports
            rva, _ = self.directory(index)
            if not rva:
                continue
            o = self.offset(rva)
            while True:
                entry = self.data[o:o + entry_size]
                if len(entry) < entry_size or not any(entry):
                    break
                dlls.append(self.cstring(struct.unpack_from("<I", entry, name_field)[0]))
                o += entry_size
        return dlls

    def resources(self, type_id):
        """Yields (name id, language, bytes) for each resource of one type."""
        root_rva, _ = self.directory(2)
        if not root_rva:
            return
        root = self.offset(root_rva)

        def entries(dir_offset):
            named, ids = struct.unpack_from("<HH", self.data, dir_offset + 12)
            for i in range(named + ids):
                name, target = struct.unpack_from("<II", self.data, dir_offset + 16 + 8 * i)
                yield name, bool(target & 0x80000000), root + (target & 0x7FFFFFFF)

        for tid, is_dir, type_dir in entries(root):
            if tid != type_id or not is_dir:
                continue
            for nid, is_dir2, name_dir in entries(type_dir):
                if not is_dir2:
                    continue
                for lang, is_dir3, leaf in entries(name_dir):
                    if is_dir3:
                        continue
                    data_rva, size = struct.unpack_from("<II", self.data, leaf)
                    start = self.offset(data_rva)
                    yield nid, lang, self.data[start:start + size]


def _align4(n):
    return (n + 3) & ~3


def _version_block(data, offset):
    """One node of a VS_VERSIONINFO tree: (key, type, value bytes, children, end)."""
    length, value_length, vtype = struct.unpack_from("<HHH", data, offset)
    end = offset + length
    pos = offset + 6
    key_end = pos
    while data[key_end:key_end + 2] != b"\0\0":
        key_end += 2
    key = data[pos:key_end].decode("utf-16-le")
    pos = _align4(key_end + 2)
    value_bytes = value_length * 2 if vtype == 1 else value_length
    value = data[pos:pos + value_bytes]
    pos = _align4(pos + value_bytes)
    children = []
    while pos < end:
        child = _version_block(data, pos)
        children.append(child)
        pos = _align4(child[4])
    return key, vtype, value, children, end


def version_info(image: PEImage):
    """The first version resource: fixed versions, string tables and translations."""
    for _, _, blob in image.resources(RT_VERSION):
        key, _, fixed, children, _ = _version_block(blob, 0)
        if key != "VS_VERSION_INFO":
            raise PEError("version resource has key %r" % key)
        signature, _, fms, fls, pms, pls = struct.unpack_from("<IIIIII", fixed, 0)
        if signature != 0xFEEF04BD:
            raise PEError("bad VS_FIXEDFILEINFO signature")
        dotted = lambda ms, ls: "%d.%d.%d.%d" % (ms >> 16, ms & 0xFFFF, ls >> 16, ls & 0xFFFF)
        info = {"file_version": dotted(fms, fls), "product_version": dotted(pms, pls),
                "string_tables": {}, "translations": []}
        for ckey, _, _, grandchildren, _ in children:
            if ckey == "StringFileInfo":
                for table_key, _, _, strings, _ in grandchildren:
                    info["string_tables"][table_key] = {
                        name: value.decode("utf-16-le").rstrip("\0") for name, _, value, _, _ in strings}
            elif ckey == "VarFileInfo":
                for var_key, _, value, _, _ in grandchildren:
                    if var_key == "Translation":
                        info["translations"] += [struct.unpack_from("<HH", value, i) for i in range(0, len(value), 4)]
        return info
    return None
