#!/usr/bin/env python3
"""Checks a Windows plug-in bundle (the VST3 or the AAX) as Windows would see
it: bundle layout, exports, imports, stripping and the version resource.

usage: check_binary.py BUNDLE.vst3|BUNDLE.aaxplugin"""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import pe  # noqa: E402

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from checks import check, finish, skip  # noqa: E402

PRODUCT = "QuillwortGallivant2"
# Per bundle extension: the binary's place in the bundle, its exact exports,
# files beside Contents, and the variable that makes a missing bundle an error.
FORMATS = {
    ".vst3": {
        "binary": os.path.join("Contents", "x86_64-win", PRODUCT + ".vst3"),
        "exports": {"GetPluginFactory", "InitDll", "ExitDll"},
        "beside": set(),
        "require": "GALLIVANT_REQUIRE_WINDOWS",
    },
    ".aaxplugin": {
        "binary": os.path.join("Contents", "x64", PRODUCT + ".aaxplugin"),
        "exports": {"ACFRegisterPlugin", "ACFRegisterComponent", "ACFGetClassFactory", "ACFCanUnloadNow",
                    "ACFStartup", "ACFShutdown", "ACFGetSDKVersion"},
        # The folder icon, as on every AAX bundle for Windows.
        "beside": {"Plugin.ico", "desktop.ini"},
        "require": "GALLIVANT_REQUIRE_AAX",
    },
}
VERSION_STRINGS = {
    "CompanyName": "Quillwort",
    "FileDescription": PRODUCT,
    "FileVersion": "2.0.4",
    "ProductName": PRODUCT,
    "ProductVersion": "2.0.4",
}
# US English, Windows-1252: the table key and the translation pair.
STRING_TABLE = "040904E4"
TRANSLATION = (0x0409, 0x04E4)

# DLLs every Windows x64 installation has; MinGW's runtime (libstdc++,
# libgcc_s, libwinpthread) and the image libraries must not appear here.
SYSTEM_DLLS = {
    "advapi32.dll", "comctl32.dll", "comdlg32.dll", "crypt32.dll", "d2d1.dll", "d3d11.dll",
    "dwmapi.dll", "dwrite.dll", "dxgi.dll", "gdi32.dll", "imm32.dll", "kernel32.dll",
    "msvcrt.dll", "ole32.dll", "oleaut32.dll", "opengl32.dll", "rpcrt4.dll", "setupapi.dll",
    "shell32.dll", "shlwapi.dll", "user32.dll", "uxtheme.dll", "version.dll", "winhttp.dll",
    "wininet.dll", "winmm.dll", "ws2_32.dll", "wsock32.dll", "uuid.dll", "ucrtbase.dll",
}


def is_system_dll(name):
    lower = name.lower()
    return lower in SYSTEM_DLLS or lower.startswith("api-ms-win-")


def missing_build(path, require):
    """The Windows build is optional locally and required in CI."""
    if os.path.exists(path):
        return None
    return skip("no Windows build at %s (scripts/build-windows.sh makes it)" % path, require)


def main(argv):
    if len(argv) != 2:
        print(__doc__)
        return 2
    bundle = argv[1].rstrip("/")
    extension = os.path.splitext(bundle)[1]
    if extension not in FORMATS:
        print("not a plug-in bundle: " + bundle)
        return 2
    layout = FORMATS[extension]
    status = missing_build(bundle, layout["require"])
    if status is not None:
        return status
    # The DLL carries the bundle's name and extension.
    check("bundle is named %s%s" % (PRODUCT, extension), os.path.basename(bundle) == PRODUCT + extension,
          os.path.basename(bundle))
    binary = os.path.join(bundle, layout["binary"])
    check("binary at " + layout["binary"], os.path.isfile(binary), binary)
    for name in sorted(layout["beside"]):
        check("%s beside Contents" % name, os.path.isfile(os.path.join(bundle, name)))
    if not os.path.isfile(binary):
        return finish()

    with open(binary, "rb") as f:
        image = pe.PEImage(f.read())

    check("x86-64 DLL", image.machine == pe.MACHINE_AMD64 and image.is_dll,
          "machine 0x%x, characteristics 0x%x" % (image.machine, image.characteristics))

    exports = image.exports()
    check("exports exactly %s" % ", ".join(sorted(layout["exports"])),
          sorted(exports) == sorted(layout["exports"]), ", ".join(exports[:20]))

    imports = image.imports()
    foreign = [d for d in imports if not is_system_dll(d)]
    check("imports only system DLLs", not foreign and bool(imports),
          "foreign: " + ", ".join(foreign) if foreign else ", ".join(imports))

    debug_sections = [s[0] for s in image.sections if s[0].startswith((".debug", "/"))]
    check("stripped", image.symbol_count == 0 and not debug_sections,
          "%d symbols, sections %s" % (image.symbol_count, debug_sections))

    info = pe.version_info(image)
    check("has a version resource", info is not None)
    if info is not None:
        check("fixed file version 2.0.4.0", info["file_version"] == "2.0.4.0", info["file_version"])
        check("fixed product version 2.0.4.0", info["product_version"] == "2.0.4.0", info["product_version"])
        tables = info["string_tables"]
        check("one string table %s" % STRING_TABLE, list(tables) == [STRING_TABLE], ", ".join(tables))
        strings = tables.get(STRING_TABLE, {})
        for key, expected in VERSION_STRINGS.items():
            check("%s = %r" % (key, expected), strings.get(key) == expected, repr(strings.get(key)))
        check("translation 0x0409/0x04E4", info["translations"] == [TRANSLATION],
              ", ".join("0x%04X/0x%04X" % t for t in info["translations"]))

    return finish()


if __name__ == "__main__":
    sys.exit(main(sys.argv))
