#!/usr/bin/python
# Removes a product from the installation database through `vekdb remove`.

from __future__ import absolute_import, division, print_function

__metaclass__ = type

DOCUMENTATION = r"""
module: vekdb_product
short_description: Remove a product from the installation database
description:
  - Removes the product with its packages, meta-information and references, and every product
    that only it uses, in one transaction, through C(vekdb remove --json --yes).
  - A product that is not installed is left as it is and reports no change.
  - In check mode it runs C(vekdb remove --dry-run) on a private copy of the database and
    reports what would be removed; the database is not changed.
  - C(changed) comes from the tool's document, true only when rows were (or in check mode would
    be) deleted.
version_added: "1.0.0"
author: The vekdb developers
extends_documentation_fragment:
  - vekdb.fleet.vekdb
options:
  sap_code:
    description:
      - The product's code, matched exactly.
    type: str
    required: true
  version:
    description:
      - The product version. May be left out when the code names one installed product only.
    type: str
  family:
    description:
      - The processor family, C(32Bit) or C(64Bit) (also C(32), C(64), C(x86), C(x64)), or the
        family text as stored for a product whose text names no family. May be left out when
        code and version name one installed product.
    type: str
  state:
    description:
      - C(absent) removes the product; the only state.
    type: str
    choices: [absent]
    default: absent
  force:
    description:
      - Remove the product even when other products use it (C(vekdb remove --force)); refused
        otherwise, and the task fails with the tool's message.
    type: bool
    default: false
attributes:
  check_mode:
    support: full
notes:
  - Changing the machine-wide database needs root (C(become)).
"""

EXAMPLES = r"""
- name: Remove Lumen Studio 24.0 everywhere
  vekdb.fleet.vekdb_product:
    sap_code: LMS
    version: "24.0"
    family: 64Bit
    state: absent
  become: true
"""

RETURN = r"""
removed:
  description: The product rows removed (or that would be), the products that went with it included.
  returned: always
  type: list
  elements: dict
targets:
  description: The product asked for, as the tool named it; empty when it is not installed.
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

# The tool's status for a product that is not installed.
NOT_FOUND = 3


def main():
    argument_spec = dict(
        sap_code=dict(type="str", required=True),
        version=dict(type="str"),
        family=dict(type="str"),
        state=dict(type="str", choices=["absent"], default="absent"),
        force=dict(type="bool", default=False),
    )
    argument_spec.update(COMMON_ARGUMENTS)
    module = AnsibleModule(argument_spec=argument_spec, supports_check_mode=True,
                           required_by=dict(family=["version"]))
    params = module.params
    arguments = ["remove", "--yes"]
    if module.check_mode:
        arguments.append("--dry-run")
    if params["force"]:
        arguments.append("--force")
    # After "--" nothing the product names can be read as an option.
    arguments.append("--")
    arguments += [value for value in (params["sap_code"], params["version"], params["family"])
                  if value is not None]
    status, document, command = run_vekdb(module, arguments)
    if status == NOT_FOUND and "candidates" in document:
        # Not installed: what absent asks for is already so.
        module.exit_json(changed=False, targets=[], removed=[], deleted_rows=0,
                         dry_run=module.check_mode, candidates=document["candidates"],
                         msg=(document.get("error") or {}).get("message"))
    if status != 0 or "error" in document:
        fail_with_error(module, status, document, command)
    module.exit_json(**removal_result(document))


if __name__ == "__main__":
    main()
