#!/usr/bin/python
# The inventory of the installation database on a host, as `vekdb inventory --json` gives it.

from __future__ import absolute_import, division, print_function

__metaclass__ = type

DOCUMENTATION = r"""
module: vekdb_info
short_description: Read the installation database's inventory
description:
  - Runs C(vekdb inventory --json) on the host and returns its document, with the host name, the
    database and its layout version, every installed product, the count of each kind of problem
    C(vekdb check) finds, the orphans, the time of the newest user action and the tool's version.
  - Reads only; never reports a change.
  - Fails with the tool's message when the database cannot be read (it is missing, locked or
    damaged). A file of an older layout is read through an up-to-date copy, left unchanged, and
    counted as an older-layout problem.
version_added: "1.0.0"
author: The vekdb developers
extends_documentation_fragment:
  - vekdb.fleet.vekdb
options: {}
attributes:
  check_mode:
    support: full
notes:
  - Needs the vekdb tool installed on the host.
  - The shapes of the document are described in C(/usr/share/doc/vekdb/json.md).
"""

EXAMPLES = r"""
- name: Read the inventory
  vekdb.fleet.vekdb_info:
  register: vekdb

- name: Name the hosts whose database has problems
  ansible.builtin.debug:
    msg: "{{ vekdb.inventory.problemCounts | dict2items | selectattr('value') | list }}"
  when: vekdb.inventory.problemCounts.values() | sum > 0
"""

RETURN = r"""
inventory:
  description: The document of C(vekdb inventory --json).
  returned: success
  type: dict
  contains:
    host:
      description: The host name, without a domain.
      type: str
    database:
      description: The absolute path of the database read.
      type: str
    layout:
      description: The stored layout version.
      type: str
    installedProducts:
      description: Every installed product with its name, status, whether it is top-level and its install directory.
      type: list
      elements: dict
    problemCounts:
      description: Every kind of problem with its count, zeros included.
      type: dict
    orphans:
      description: The installed products that no top-level product reaches.
      type: list
      elements: dict
    lastActionTime:
      description: The newest recorded user action's time, or null.
      type: str
    toolVersion:
      description: The version of vekdb.
      type: str
"""

from ansible.module_utils.basic import AnsibleModule
from ansible_collections.vekdb.fleet.plugins.module_utils.vekdb import (
    COMMON_ARGUMENTS, fail_with_error, run_vekdb)


def main():
    module = AnsibleModule(argument_spec=dict(COMMON_ARGUMENTS), supports_check_mode=True)
    status, document, command = run_vekdb(module, ["inventory"])
    if status != 0 or "error" in document:
        fail_with_error(module, status, document, command)
    module.exit_json(changed=False, inventory=document)


if __name__ == "__main__":
    main()
