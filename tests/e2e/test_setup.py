"""An installation made ready by one command, and what is gathered of it for a technician: never a password."""

import os
import stat
import tarfile
import tempfile
import unittest

from rig import ROOT
from rig.process import ravelinctl, write_file

REGISTER = os.path.join(ROOT, "share", "register.csv.example")
SECRETS = ["gehe1m;'\"x\\y", "kurz", "in address", "linie"]


class Setup(unittest.TestCase):
    def setUp(self):
        self.directory = self.enterContext(tempfile.TemporaryDirectory(prefix="ravelin-setup-"))
        self.settings = os.path.join(self.directory, "new", "the.ini")
        self.database = os.path.join(self.directory, "db", "z.db")

    def setup(self, *words):
        return ravelinctl("setup", "-settings", self.settings, *words)

    def in_force(self):
        return dict(line.split(" (")[0].split(" = ") for line in
                    ravelinctl("check", "--settings-in-force", "-settings", self.settings)[1] if " = " in line)

    def test_setup(self):
        _, report, complaints = self.setup("--yes", "--number", "17", "--base-name", self.database, "--modem-port",
                                           "/dev/null", "--register", REGISTER)
        self.assertIn("Main/PortKS, /dev/null: it is no serial line", complaints)
        self.assertIn("airtime, meters behind nodes: 12, substation meters: 1:", report)
        self.assertEqual(report[-1], "Next: mend what is told above, then run this again.")
        found = self.in_force()
        self.assertEqual([found[key] for key in ("Base/ServerName", "Base/Log", "Field/Remedies", "Main/TimeOfQuery")],
                         ["ravelin-17", "1", "all", ":[30]0$"])
        self.assertEqual([stat.S_IMODE(os.stat(path).st_mode) for path in (self.settings, self.database)],
                         [0o640, 0o640])

        with open(self.settings, "a", encoding="utf-8") as file:
            file.write("; ours\n[Main]\nPortKS=/dev/zero\n[Other]\nx=1\n")
        before = open(self.settings, "rb").read()
        self.assertIn(f"{self.settings} stays as it is.", self.setup("--yes")[1])
        self.assertEqual(open(self.settings, "rb").read(), before)
        self.assertIn(f"{self.settings} is written: Main/PortKS.", self.setup("--yes", "--modem-port", "/dev/tty 7;")[1])
        self.assertEqual(open(self.settings, "rb").read(), before.replace(b"/dev/zero", b'"/dev/tty 7;"'))
        self.assertEqual(self.in_force()["Main/PortKS"], "/dev/tty 7;")
        self.assertEqual(self.setup()[0], 1)  # nobody answers

    def test_support(self):
        self.setup("--yes", "--base-name", self.database, "--register", REGISTER)
        log = write_file(self.directory, "the.log", f"the end\n{SECRETS[0]}\nconninfo host=x password='{SECRETS[2]}' "
                         f"postgres://me:{SECRETS[3]}@host/db\n")
        os.remove(self.settings)
        base = write_file(self.directory, "base.ini", f"[Base]\nBaseName={self.database}\nSqlPassword={SECRETS[1]}\n")
        value = SECRETS[0].replace("\\", "\\\\").replace('"', '\\"')
        write_file(self.directory, "new/the.ini", f'[Base]\nLogName={log}\nBaseIni={base}\nSqlPassword="{value}"\n'
                   f"SqlLogin=host password={SECRETS[2]}\nSqlPassword {SECRETS[3]}\nAdminServerName={SECRETS[1]}\n")
        archive = os.path.join(self.directory, "s.tar.gz")
        done = ravelinctl("support", archive, "-settings", self.settings)
        self.assertEqual((done[0], done[2]), (0, []))
        self.assertEqual(stat.S_IMODE(os.stat(archive).st_mode), 0o640)
        with tarfile.open(archive) as tar:
            texts = {os.path.basename(member.name): tar.extractfile(member).read().decode()
                     for member in tar if member.isfile()}
        self.assertEqual(sorted(texts), ["about.txt", "check.txt", "log.txt", "register.txt", "schedule.txt", "sweeps.txt"])
        self.assertIn("the end\n***\n", texts["log.txt"])
        self.assertIn("PortKS", texts["check.txt"])
        for secret in SECRETS:
            self.assertEqual([name for name, text in texts.items() if secret in text], [], secret)
        self.assertEqual(ravelinctl("support", archive, "-settings", self.settings)[0], 1)


if __name__ == "__main__":
    unittest.main(verbosity=2)
