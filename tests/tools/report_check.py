#!/usr/bin/env python3
"""Reads a vornik-render report as a script would: valid against its published schema, and
unchanged through Python's own JSON writer and reader.

  report_check.py SCHEMA REPORT    exit 0 when both hold; says what failed otherwise
"""
import json
import sys

import jsonschema


def main():
    schema = json.load(open(sys.argv[1]))
    text = open(sys.argv[2]).read()
    report = json.loads(text)
    jsonschema.Draft202012Validator.check_schema(schema)
    errors = sorted(jsonschema.Draft202012Validator(schema).iter_errors(report), key=lambda e: list(e.path))
    for error in errors:
        print(f"{'/'.join(map(str, error.path)) or '(top)'}: {error.message}", file=sys.stderr)
    if errors:
        return 1
    if json.loads(json.dumps(report)) != report:
        print("the report does not come back the same through json", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
