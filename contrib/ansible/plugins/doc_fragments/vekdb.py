# The options every module of this collection takes, documented once.

from __future__ import absolute_import, division, print_function

__metaclass__ = type


class ModuleDocFragment(object):
    DOCUMENTATION = r"""
options:
  db:
    description:
      - The database file to use instead of the machine-wide one (C(vekdb --db)).
    type: path
  executable:
    description:
      - The vekdb program; looked for in the PATH when not given.
    type: path
"""
