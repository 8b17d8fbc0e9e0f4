# The same line protocol as tablerun in plain Python, as the yardstick for its
# per-request cost: one JSON request a line in, one JSON reply a line out.
import base64
import contextlib
import io
import json
import sys
import traceback

for line in sys.stdin:
    request = json.loads(line)
    code = base64.b64decode(request["code"]).decode("utf-8")
    captured = io.StringIO()
    error = None
    try:
        with contextlib.redirect_stdout(captured):
            exec(compile(code, "<snippet>", "exec"), {"__builtins__": __builtins__})
    except Exception as e:
        error = f"{type(e).__name__}: {e}\n" + "".join(traceback.format_exception(e))
    sys.stdout.write(json.dumps({"id": request["id"], "output": captured.getvalue(), "error": error}) + "\n")
    sys.stdout.flush()
