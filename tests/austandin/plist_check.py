"""Independent check of our property-list files with Python's standard plistlib.

    plist_check.py read FILE    prints "key type" lines for the top-level dictionary
    plist_check.py write FILE   writes a class-info dictionary the way another tool would
"""
import plistlib
import sys


def main():
    mode, path = sys.argv[1], sys.argv[2]
    if mode == "read":
        with open(path, "rb") as f:
            value = plistlib.load(f, fmt=plistlib.FMT_XML)
        assert isinstance(value, dict), "top level is not a dictionary"
        for key in sorted(value):
            print(key, type(value[key]).__name__)
        print("name-value", value.get("name"))
        print("subtype-value", value.get("subtype"))
        return 0
    if mode == "write":
        state = bytes.fromhex(sys.argv[3])
        value = {
            "version": 0,
            "type": 0x61756678,
            "subtype": int(sys.argv[4]),
            "manufacturer": int(sys.argv[5]),
            "name": "Written by plistlib",
            "data": b"\x00\x01",
            "jucePluginState": state,
        }
        with open(path, "wb") as f:
            plistlib.dump(value, f, fmt=plistlib.FMT_XML)
        return 0
    return 2


if __name__ == "__main__":
    sys.exit(main())
