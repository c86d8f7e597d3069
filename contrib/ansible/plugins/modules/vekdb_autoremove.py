#!/usr/bin/python
# Removes the orphans of the installation database through `vekdb autoremove`.

from __future__ import absolute_import, division, print_function

__metaclass__ = type

DOCUMENTATION = r"""
module: vekdb_autoremove
short_description: Remove the products that no top-level product reaches
description:
  - Removes the orphans (what C(vekdb orphans) lists, such as reference cycles and products that a
    removal which stopped part-way left behind) in one transaction, through
    C(vekdb autoremove --json --yes).
  - In check mode it runs C(vekdb autoremove --dry-run) on a private copy and reports what
    would be removed; the database is not changed.
  - C(changed) comes from the tool's document, true only when rows were (or would be) deleted.
version_added: "1.0.0"
author: The vekdb developers
extends_documentation_fragment:
  - vekdb.fleet.vekdb
options: {}
attributes:
  check_mode:
    support: full
notes:
  - Changing the machine-wide database needs root (C(become)).
"""

EXAMPLES = r"""
- name: Remove the orphans
  vekdb.fleet.vekdb_autoremove:
  become: true
"""

RETURN = r"""
removed:
  description: The product rows removed (or that would be).
  returned: always
  type: list
  elements: dict
targets:
  description: The orphans found.
  returned: always
  type: list
  elements: dict
deleted_rows:
  description: How many rows were deleted (or would be).
  returned: always
  type: int
dry_run:
  description: Whether this was the dry run of check mode.
  returned: always
  type: bool
"""

from ansible.module_utils.basic import AnsibleModule
from ansible_collections.vekdb.fleet.plugins.module_utils.vekdb import (
    COMMON_ARGUMENTS, fail_with_error, removal_result, run_vekdb)


def main():
    module = AnsibleModule(argument_spec=dict(COMMON_ARGUMENTS), supports_check_mode=True)
    arguments = ["autoremove", "--yes"] + (["--dry-run"] if module.check_mode else [])
    status, document, command = run_vekdb(module, arguments)
    if status != 0 or "error" in document:
        fail_with_error(module, status, document, command)
    module.exit_json(**removal_result(document))


if __name__ == "__main__":
    main()
