#pragma once

// The pages the bridge tests serve (apart from the test class: moc does not read raw strings).
#include <QByteArray>

namespace {

const QByteArray bridgePage = R"(<!DOCTYPE html><html><body>
<a id="out" href="https://example.org/elsewhere">out</a>
<a id="blank" href="https://example.org/blank" target="_blank">blank</a>
<script>
  window.calls = {};
  function run(name, args) {
    window.hostBridge.callHandler.apply(null, [name].concat(args))
      .then(function (v) { window.calls[name] = { ok: v }; })
      .catch(function (e) { window.calls[name] = { error: e.message }; });
  }
  window.addEventListener('hostBridgeReady', function () { window.bridgeReady = true; });
  console.log('page says hello');
</script></body></html>)";

const QByteArray foreignPage = R"(<!DOCTYPE html><html><body>
<img src="http://203.0.113.7/tracker.png"><img src="/local.png">
</body></html>)";

} // namespace
