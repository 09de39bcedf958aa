#!/usr/bin/python3
# The floor of a batch of PO sheets: what any program pays on a fresh machine for the
# office work of a batch with no cell written. One office started the plain way (the
# soffice launcher, a new profile it must set up first, a pipe to accept on), then per
# PO a copy of the template loaded hidden, stored and closed, then the office ended.
# None of Tavlo's code is involved, so savings of the tool's own start count for it.
# With "pdf", each PO's document is also exported as PDF before it is closed.
#
#   office_floor.py TEMPLATE COUNT WORKDIR [pdf]
# Prints "ms <elapsed>" and "office_kb <peak resident size of soffice.bin>".

import os
import secrets
import shutil
import subprocess
import sys
import tempfile
import time

import uno
from com.sun.star.beans import PropertyValue
from com.sun.star.connection import NoConnectException


def prop(name, value):
    p = PropertyValue()
    p.Name = name
    p.Value = value
    return p


def office_pid(launcher_pid):
    # The launcher starts soffice.bin as its child (and again after the profile's
    # first set-up); the figure wanted is that of the office doing the work.
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat") as f:
                stat = f.read()
        except OSError:
            continue
        comm = stat[stat.index("(") + 1 : stat.rindex(")")]
        ppid = int(stat[stat.rindex(")") + 2 :].split()[1])
        if ppid == launcher_pid and comm.startswith("soffice.bin"):
            return int(entry)
    return None


def peak_kb(pid):
    try:
        with open(f"/proc/{pid}/status") as f:
            for line in f:
                if line.startswith("VmHWM:"):
                    return int(line.split()[1])
    except (OSError, TypeError):
        pass
    return -1


def main():
    template, count, workdir = sys.argv[1], int(sys.argv[2]), sys.argv[3]
    pdf = sys.argv[4:] == ["pdf"]
    profile = tempfile.mkdtemp(prefix="floor-profile-", dir=workdir)
    pipe = "floor" + secrets.token_hex(16)
    local = uno.getComponentContext()
    resolver = local.ServiceManager.createInstanceWithContext(
        "com.sun.star.bridge.UnoUrlResolver", local
    )

    started = time.monotonic()
    office = subprocess.Popen(
        [
            "soffice",
            "--headless",
            "--invisible",
            "--norestore",
            "--nologo",
            "--nodefault",
            "--nolockcheck",
            "-env:UserInstallation=" + uno.systemPathToFileUrl(profile),
            f"--accept=pipe,name={pipe};urp;",
        ],
        stdout=subprocess.DEVNULL,
        stderr=subprocess.DEVNULL,
    )
    try:
        return work(office, started, resolver, pipe, template, count, workdir, pdf)
    finally:
        if office.poll() is None:
            office.kill()
        shutil.rmtree(profile, ignore_errors=True)


def work(office, started, resolver, pipe, template, count, workdir, pdf):
    context = None
    while context is None:
        if office.poll() is not None:
            sys.exit(f"the office ended with {office.returncode} before it accepted")
        if time.monotonic() - started > 120:
            office.kill()
            sys.exit("the office did not accept within 120 s")
        try:
            context = resolver.resolve(f"uno:pipe,name={pipe};urp;StarOffice.ComponentContext")
        except NoConnectException:
            time.sleep(0.02)
    desktop = context.ServiceManager.createInstanceWithContext(
        "com.sun.star.frame.Desktop", context
    )
    for i in range(count):
        work = os.path.join(workdir, f"floor-{i}.xls")
        shutil.copyfile(template, work)
        doc = desktop.loadComponentFromURL(
            uno.systemPathToFileUrl(work), "_blank", 0, (prop("Hidden", True),)
        )
        if doc is None:
            sys.exit(f"the office did not load {work}")
        doc.store()
        if pdf:
            doc.storeToURL(
                uno.systemPathToFileUrl(work[:-4] + ".pdf"),
                (prop("FilterName", "calc_pdf_Export"),),
            )
        doc.close(True)
    kb = peak_kb(office_pid(office.pid))
    try:
        desktop.terminate()
    except Exception:
        # The bridge goes with the office; that is the end asked for.
        pass
    office.wait(timeout=60)
    elapsed = (time.monotonic() - started) * 1000
    print(f"ms {elapsed:.1f}")
    print(f"office_kb {kb}")


if __name__ == "__main__":
    main()
