/*
 * Plays an AudioMixer's output through a Web Audio script node. Opening stores the mixer in Impl,
 * then hands Impl's address to JavaScript, which creates the context and node and answers with the
 * sample rate. When the node needs a block, its callback calls the exported fill function, which
 * mixes into a buffer held by Impl and returns its address for the script to convert to floats. A
 * rate above zero marks the output as open, and closing detaches the callback before the mixer is
 * forgotten.
 */
#include "engine/platform_web/web_audio.h"

#include "engine/scene/audio_mixer.h"

#include <emscripten/emscripten.h>

#include <cstdlib>
#include <vector>

namespace engine {

struct WebAudioOutput::Impl {
  AudioMixer* mixer = nullptr;
  std::vector<int16_t> block;
  int rate = 0;
  uint64_t frames = 0;
  int peak = 0;
};

}  // namespace engine

// Called by the script node for each block: mixes `frames` samples and answers where they are.
extern "C" EMSCRIPTEN_KEEPALIVE int16_t* city_web_audio_fill(engine::WebAudioOutput::Impl* impl, int frames,
                                                              int rate) {
  // A null answer makes the script write silence for this block.
  if (impl == nullptr || impl->mixer == nullptr || frames <= 0 || frames > 16384 || rate <= 0) return nullptr;
  impl->block.assign(static_cast<size_t>(frames), 0);
  impl->mixer->mix(impl->block.data(), frames, rate);
  int peak = 0;
  for (int16_t s : impl->block) {
    // Widened to int so that -32768 gives 32768, which int16_t cannot hold.
    const int a = s < 0 ? -static_cast<int>(s) : s;
    if (a > peak) peak = a;
  }
  impl->peak = peak;
  impl->frames += static_cast<uint64_t>(frames);
  return impl->block.data();
}

// The context, its node and the gesture listeners live in Module.cityAudio while open. HEAP16 is
// read only after the fill call, since mixing may grow the heap and replace the view.
EM_JS(int, city_audio_open, (void* impl, int frames), {
  if (Module["cityAudio"]) return 0;
  var AC = (typeof window !== "undefined") ? (window.AudioContext || window.webkitAudioContext) : undefined;
  if (!AC) return 0;
  var ctx;
  try {
    ctx = new AC();
  } catch (e) {
    return 0;
  }
  var node;
  try {
    node = ctx.createScriptProcessor(frames, 1, 1);
  } catch (e) {
    try { ctx.close(); } catch (e2) {}
    return 0;
  }
  var rate = ctx.sampleRate | 0;
  node.onaudioprocess = function(ev) {
    var out = ev.outputBuffer.getChannelData(0);
    var n = out.length;
    var p = _city_web_audio_fill(impl, n, rate);
    if (!p) {
      out.fill(0);
      return;
    }
    // The byte address becomes an index of 16-bit samples: 4096 >> 1 is 2048.
    var base = p >> 1;
    for (var i = 0; i < n; i++) out[i] = HEAP16[base + i] / 32768;
  };
  node.connect(ctx.destination);
  var resume = function() {
    if (ctx.state !== "running") {
      try { ctx.resume(); } catch (e) {}
    }
  };
  var kinds = ["touchend", "mousedown", "keydown"];
  for (var k = 0; k < kinds.length; k++) document.addEventListener(kinds[k], resume, true);
  Module["cityAudio"] = { ctx: ctx, node: node, resume: resume, kinds: kinds };
  return rate;
});

// The node's callback is cleared before anything else is torn down, so no later block reaches the
// Impl pointer it captured.
EM_JS(void, city_audio_close, (void), {
  var a = Module["cityAudio"];
  if (!a) return;
  Module["cityAudio"] = undefined;
  a.node.onaudioprocess = null;
  try { a.node.disconnect(); } catch (e) {}
  for (var k = 0; k < a.kinds.length; k++) document.removeEventListener(a.kinds[k], a.resume, true);
  try { a.ctx.close(); } catch (e) {}
});

EM_JS(int, city_audio_running, (void), {
  var a = Module["cityAudio"];
  return (a && a.ctx.state === "running") ? 1 : 0;
});

namespace engine {

WebAudioOutput::WebAudioOutput() : impl_(std::make_unique<Impl>()) {}
WebAudioOutput::~WebAudioOutput() { close(); }

bool WebAudioOutput::open(AudioMixer& mixer) {
  if (is_open()) return false;
  impl_->mixer = &mixer;
  const int rate = city_audio_open(impl_.get(), BLOCK_FRAMES);
  // Rate 0 also comes back when another object already holds the page's single Module.cityAudio.
  if (rate <= 0) {
    impl_->mixer = nullptr;
    return false;
  }
  impl_->rate = rate;
  return true;
}

// Leaves the frame total and the last peak readable; after a reopen the total counts on from
// there.
void WebAudioOutput::close() {
  if (!is_open()) return;
  city_audio_close();
  impl_->mixer = nullptr;
  impl_->rate = 0;
}

bool WebAudioOutput::is_open() const { return impl_->rate > 0; }
int WebAudioOutput::rate() const { return impl_->rate; }
bool WebAudioOutput::running() const { return is_open() && city_audio_running() == 1; }
uint64_t WebAudioOutput::frames_mixed() const { return impl_->frames; }
int WebAudioOutput::peak_level() const { return impl_->peak; }

}  // namespace engine
