# Runs the installed vekdb for the modules of this collection and reads its one JSON document.
# The command line is a list handed to the program as it is, never to a shell, so that no code,
# version or path can change what runs.

from __future__ import absolute_import, division, print_function

__metaclass__ = type

import json

# The options every module takes, as its argument_spec gives them.
COMMON_ARGUMENTS = dict(
    db=dict(type="path"),
    executable=dict(type="path"),
)


def run_vekdb(module, arguments):
    """Runs vekdb --json [--db DB] ARGUMENTS and gives (status, document, command).

    Fails the module when vekdb cannot be found or prints no JSON document; a document that
    reports an error is given back for the caller to judge."""
    executable = module.params.get("executable") or module.get_bin_path("vekdb", required=True)
    # The options first: the arguments may end the options with "--".
    command = [executable, "--json"]
    if module.params.get("db"):
        command += ["--db", module.params["db"]]
    command += list(arguments)
    status, out, err = module.run_command(command, environ_update={"LC_ALL": "C.UTF-8"})
    try:
        document = json.loads(out)
    except ValueError:
        module.fail_json(
            msg="vekdb printed no JSON document: %s" % (err.strip() or out.strip() or "no output"),
            rc=status, cmd=command, stderr=err)
    if not isinstance(document, dict):
        module.fail_json(msg="vekdb printed a JSON document that is not an object", rc=status,
                         cmd=command)
    return status, document, command


def fail_with_error(module, status, document, command, **fields):
    """Fails the module with the message of vekdb's error document."""
    error = document.get("error") or {}
    module.fail_json(msg=error.get("message") or "vekdb failed with status %d" % status,
                     reason=error.get("reason"), rc=status, cmd=command, document=document,
                     **fields)


def removal_result(document):
    """What a remove or autoremove document says: whether rows went (or would), and which."""
    deleted = document.get("deleted") or {}
    products = deleted.get("product_installation_info") or []
    return dict(
        changed=(document.get("deletedRows") or 0) > 0,
        targets=document.get("targets") or [],
        removed=products,
        deleted_rows=document.get("deletedRows") or 0,
        dry_run=bool(document.get("dryRun")),
        document=document,
    )
