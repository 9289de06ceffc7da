#!/usr/bin/python3
"""The window as a screen reader sees it over AT-SPI: names, the File tab's file name, and the
status window's text and its insertion events after a Send.

Run inside a D-Bus session and an X server (the test command wraps it in dbus-run-session and
xvfb-run); exits 77 when AT-SPI's Python binding is missing.
Usage: atspi_window.py PATH_TO_TAVIRO
"""

import os
import shutil
import subprocess
import sys
import tempfile
import time

try:
    import gi

    gi.require_version("Atspi", "2.0")
    from gi.repository import Atspi, GLib
except (ImportError, ValueError) as error:
    print(f"skipped: no AT-SPI binding ({error})")
    sys.exit(77)

SENT = "s A0+ 00+ 01+ 02+ p"


def walk(node):
    yield node
    try:
        children = [node.get_child_at_index(i) for i in range(node.get_child_count())]
    except GLib.Error:
        return  # gone while we looked
    for child in children:
        if child is not None:
            yield from walk(child)


def text_of(node):
    count = Atspi.Text.get_character_count(node)
    return Atspi.Text.get_text(node, 0, count)


class Session:
    def __init__(self, program):
        self.folder = tempfile.mkdtemp(prefix="taviro-atspi-")
        # A copy of the program with its help, so that its files beside the executable land
        # here.
        self.program = shutil.copy(program, self.folder)
        for help_file in ("bridge.qch", "bridge.qhc"):
            shutil.copy(os.path.join(os.path.dirname(program), help_file), self.folder)
        script = os.path.join(self.folder, "a11y.iic")
        with open(script, "w", newline="\r\n") as f:
            f.write("S A0 00 01 02 P\n")
        env = dict(os.environ, QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1", QT_QPA_PLATFORM="xcb",
                   XDG_CONFIG_HOME=os.path.join(self.folder, "config"))
        self.process = subprocess.Popen([self.program, "--simulate", script], env=env,
                                        cwd=self.folder)
        self.inserted = []
        self.listener = Atspi.EventListener.new(self.on_insert)
        self.listener.register("object:text-changed:insert")
        self.tick = GLib.timeout_add(50, lambda: True)

    def on_insert(self, event):
        if event.source.get_name() == "Status window":
            self.inserted.append(event.any_data)

    def wait_for(self, what, condition, seconds=20):
        """Runs the event loop until condition() gives a true value, at most `seconds`."""
        deadline = time.monotonic() + seconds
        context = GLib.MainContext.default()
        while time.monotonic() < deadline:
            try:
                value = condition()
            except GLib.Error as error:
                print(f"while waiting for {what}: {error}", file=sys.stderr)
                value = None
            if value:
                return value
            if self.process.poll() is not None:
                raise SystemExit(f"taviro ended with {self.process.returncode}")
            context.iteration(True)
        raise SystemExit(f"timed out waiting for {what}")

    def application(self):
        desktop = Atspi.get_desktop(0)
        for i in range(desktop.get_child_count()):
            app = desktop.get_child_at_index(i)
            if app is not None and app.get_process_id() == self.process.pid:
                return app
        return None

    def find(self, app, name, role=None):
        for node in walk(app):
            try:
                if node.get_name() == name and (role is None or node.get_role() == role):
                    return node
            except GLib.Error:
                pass
        return None

    def close(self):
        GLib.source_remove(self.tick)
        self.listener.deregister("object:text-changed:insert")
        self.process.terminate()
        self.process.wait(10)
        shutil.rmtree(self.folder, ignore_errors=True)


def main():
    session = Session(sys.argv[1])
    try:
        app = session.wait_for("the program on the AT-SPI bus", session.application)
        editor = session.wait_for("the command editor", lambda: session.find(app, "Command editor"))
        status = session.find(app, "Status window")
        burst = session.find(app, "Burst data")
        label = session.find(app, "IIChighSpeed.dat")
        for what, node in [("status window", status), ("burst data view", burst),
                           ("burst file name", label)]:
            assert node is not None, f"no {what} in the tree"
        assert "S A0 00 01 02 P" in text_of(editor), text_of(editor)
        assert label.get_description() == "Burst file name", label.get_description()

        send = session.find(app, "Send", Atspi.Role.PUSH_BUTTON)
        session.wait_for("Send enabled",
                         lambda: send.get_state_set().contains(Atspi.StateType.ENABLED))
        Atspi.Action.do_action(send, 0)
        session.wait_for("the status window's text", lambda: SENT in text_of(status))
        session.wait_for("the insertion event", lambda: any(SENT in text for text in session.inserted))
        print("ok: names, file name, status text and its insertion read over AT-SPI")
    finally:
        session.close()


if __name__ == "__main__":
    main()
