// The show's page: the browser's side of the front end. It shows the start
// menu, lets the user pick their own Kelvra.dat and Kelvra.xm, and then
// drives the show compiled to WebAssembly (kelvra-web.js) as the desktop's
// message loop does: a frame per animation frame, keys, the music's sound
// pulled into an audio worklet, and the show's messages shown on the page.
// Each play runs in a fresh instance of the module, as each run is a fresh
// process on the desktop.

import { kAspects, kScalings, placeFrame } from './kelvra-placement.js';

const kRate = 48000;          // the music library's sound, frames per second
const kChunk = 1024;          // sound frames rendered at a time
const kLead = 0.5;            // seconds of sound kept ahead of the output (a stalled page must not run dry)
const kHiddenLead = 2;        // ... while the page is hidden and its timers slow
const kVirtualKeys = { Escape: 27, Enter: 13, ' ': 32, ArrowLeft: 37, ArrowUp: 38, ArrowRight: 39, ArrowDown: 40 };

const $ = (id) => document.getElementById(id);
const params = new URLSearchParams(location.search);
const kLastPosition = 13;     // the song's last order position a show can start at

// What the page offers its tests and the curious: the state, the frames
// made, the sound's timing.
const report = {
  state: 'starting',
  exitCode: null,
  messages: [],
  log: [],
  frames: [],         // { at, elapsed, position, row, heard } for each frame, heard: context time heard then
  frameMs: [],        // time spent in the show's frame handler, per frame
  presentMs: [],      // the part of it that brought the frame to the canvas
  placement: null,    // where the frame shows: see fitCanvas
  audio: null,        // { segments, played, missing, silent, problem }: see feed.pump
  menuShownAt: null,  // performance.now() when the start menu showed
};
window.kelvra = report;

// ---- a link to a moment: ?start=N (order position 0..13) and
// ?resolution=WxH (one of the menu's sizes); how the picture fills the
// page: ?scaling=sharp|whole and ?aspect=4:3|square (see fitCanvas). A
// value out of range is ignored with a line in the log; play again keeps
// what the link chose.

const link = { start: 0, resolution: null, scaling: 'sharp', aspect: null };

function readLink(items) {
  const start = params.get('start');
  if (start !== null) {
    if (/^\d+$/.test(start) && +start <= kLastPosition) link.start = +start;
    else addLog(`Kelvra: start=${start} ignored: the show starts at an order position from 0 to ${kLastPosition}`);
  }
  const resolution = params.get('resolution');
  if (resolution !== null) {
    const sizes = items.map((text) => text.split(' ')[0]);
    const index = sizes.indexOf(resolution.toLowerCase());
    if (index >= 0) link.resolution = index;
    else addLog(`Kelvra: resolution=${resolution} ignored: the show plays at ${sizes.join(', ')}`);
  }
  for (const [name, values] of [['scaling', kScalings], ['aspect', kAspects]]) {
    const value = params.get(name);
    if (value === null) continue;
    if (values.includes(value)) link[name] = value;
    else addLog(`Kelvra: ${name}=${value} ignored: it is one of ${values.join(', ')}`);
  }
  if (link.resolution !== null) choice.resolution = link.resolution;
  const chosen = [];
  if (link.start > 0) chosen.push(`from order position ${link.start}`);
  if (link.resolution !== null) chosen.push(`at ${items[link.resolution].split(' ')[0]}`);
  if (params.has('scaling') && link.scaling === 'whole') chosen.push('enlarged by whole factors');
  if (link.aspect !== null) chosen.push(link.aspect === '4:3' ? 'with 4:3 pixels' : 'with square pixels');
  $('link-note').textContent = chosen.length ? `This link plays the show ${chosen.join(' ')}.` : '';
}

// ---- the module: compiled once, instantiated for every play

// The module is built for WebAssembly SIMD, which every current engine has;
// an engine without it hears so instead of showing a blank page.
const kSimdProbe = new Uint8Array([0, 0x61, 0x73, 0x6d, 1, 0, 0, 0, 1, 5, 1, 0x60, 0, 1, 0x7b, 3, 2, 1, 0,
                                   0x0a, 8, 1, 6, 0, 0x41, 0, 0xfd, 0x0f, 0x0b]);
const hasSimd = typeof WebAssembly === 'object' && WebAssembly.validate(kSimdProbe);
const wasmModule = hasSimd
  ? WebAssembly.compileStreaming(fetch('kelvra-web.wasm'))
  : Promise.reject(new Error('its WebAssembly lacks SIMD (128-bit vectors), which the show needs: ' +
                             'any browser of the last few years has it'));
let M = null;

function newInstance() {
  return createKelvraModule({
    instantiateWasm(imports, receive) {
      wasmModule.then((module) => WebAssembly.instantiate(module, imports).then((instance) => receive(instance, module)),
        (error) => {
          $('starting').textContent = `The show could not start in this browser: ${error.message || error}`;
        });
      return {};
    },
    print: (text) => addLog(text),
    printErr: (text) => addLog(text),
    kelvraPage: {
      message: showMessage,
      present,
      loading: showGauge,
      fullScreen: (on) => (on ? enterFullScreen() : leaveFullScreen()),
      cursor: (show) => $('screen').classList.toggle('nocursor', !show),
      audioOpen: (rate, silent) => feed.open(rate, silent),
      audioClose: () => feed.close(),
    },
  });
}

// What this browser lacks, said once a visit: the page falls back and plays.
const said = new Set();
function sayOnce(text) {
  if (said.has(text)) return;
  said.add(text);
  addLog(`Kelvra: ${text}`);
}

function addLog(text) {
  report.log.push(text);
  const log = $('log');
  log.hidden = false;
  log.textContent += text + '\n';
  log.scrollTop = log.scrollHeight;
}

function showMessage(caption, text) {
  report.messages.push({ caption, text });
  addLog(`${caption}: ${text}`);
  const dialog = $('message');
  $('message-caption').textContent = caption;
  $('message-text').textContent = text;
  if (!dialog.open) dialog.showModal();
}

// ---- the show's data: the generated show, or the user's own files

const files = { 'Kelvra.dat': null, 'Kelvra.xm': null };
const generated = {};

async function generatedFile(name) {
  if (!generated[name]) {
    generated[name] = fetch(`data/${name}`).then((response) => {
      if (!response.ok) throw new Error(`data/${name}: ${response.status} ${response.statusText}`);
      return response.arrayBuffer();
    });
  }
  return new Uint8Array(await generated[name]);
}

async function takeFiles(list) {
  for (const file of list) {
    const bytes = new Uint8Array(await file.arrayBuffer());
    const head = new TextDecoder('latin1').decode(bytes.subarray(0, 17));
    const name = /\.xm$/i.test(file.name) || head === 'Extended Module: ' ? 'Kelvra.xm' : 'Kelvra.dat';
    files[name] = { name: file.name, bytes };
  }
  const items = Object.entries(files).filter(([, f]) => f)
    .map(([role, f]) => `<li>${role}: ${escapeHtml(f.name)} (${f.bytes.length.toLocaleString('en')} bytes)</li>`);
  $('file-list').innerHTML = items.join('');
}

function escapeHtml(text) {
  return text.replace(/[&<>"]/g, (c) => ({ '&': '&amp;', '<': '&lt;', '>': '&gt;', '"': '&quot;' })[c]);
}

async function writeShowFiles() {
  M.FS.mkdir('/show');
  for (const name of Object.keys(files)) {
    const bytes = files[name] ? files[name].bytes : await generatedFile(name);
    M.FS.writeFile(`/show/${name}`, bytes);
  }
  M.FS.chdir('/show');
}

// ---- the start menu

let menuTexts = null;
const choice = { resolution: 1, windowed: false };

// "&Start!" -> "Start!" with the S underlined; the letter is the key.
function withAccelerator(element, caption) {
  const at = caption.indexOf('&');
  element.textContent = '';
  if (at < 0) {
    element.textContent = caption;
    return '';
  }
  const u = document.createElement('u');
  u.textContent = caption[at + 1];
  element.append(caption.slice(0, at), u, caption.slice(at + 2));
  return caption[at + 1].toLowerCase();
}

function buildMenu() {
  menuTexts = JSON.parse(M.UTF8ToString(M._kelvra_menu_texts()));
  document.title = menuTexts.caption;
  $('menu-resolution').textContent = menuTexts.resolution;
  const items = $('menu-items');
  items.textContent = '';
  menuTexts.items.forEach((text, index) => {
    const label = document.createElement('label');
    const radio = document.createElement('input');
    radio.type = 'radio';
    radio.name = 'resolution';
    radio.value = String(index);
    radio.addEventListener('change', () => { choice.resolution = index; });
    label.append(radio, text);
    items.append(label);
  });
  menuTexts.windowedKey = withAccelerator($('menu-windowed-text'), menuTexts.windowed);
  menuTexts.startKey = withAccelerator($('menu-start'), menuTexts.start);
  $('menu-version').textContent = menuTexts.version;
}

function showMenu() {
  document.querySelectorAll('#menu-items input')[choice.resolution].checked = true;
  $('menu-windowed').checked = choice.windowed;
  show('menu');
  $('files').hidden = false;
  $('link-note').hidden = !$('link-note').textContent;
  report.state = 'menu';
  if (report.menuShownAt === null) report.menuShownAt = performance.now();
  $('menu-start').focus();
}

function menuKey(event) {
  const key = event.key.length === 1 ? event.key.toLowerCase() : event.key;
  if (key === 'Escape') leaveMenu();
  else if (key === 'Enter' || key === menuTexts.startKey) start();
  else if (key === menuTexts.windowedKey) $('menu-windowed').checked = choice.windowed = !choice.windowed;
  else if ((key === 'ArrowUp' || key === 'ArrowLeft') && choice.resolution > 0) choice.resolution--;
  else if ((key === 'ArrowDown' || key === 'ArrowRight') && choice.resolution < 4) choice.resolution++;
  else return;
  event.preventDefault();
  document.querySelectorAll('#menu-items input')[choice.resolution].checked = true;
}

// Only one of menu, loading window, stage and end panel shows at a time.
function show(id) {
  for (const part of ['starting', 'menu', 'loading', 'stage', 'ended']) $(part).hidden = part !== id;
  $('files').hidden = true;
  $('link-note').hidden = true;
}

// ---- full screen: the browser's full-screen view, the frame scaled

let wantFullScreen = false;

function enterFullScreen() {
  wantFullScreen = true;
  if (document.fullscreenElement) return;
  if (!document.documentElement.requestFullscreen) {
    sayOnce('this browser has no full-screen view (Fullscreen API); the show plays in the page, ' +
            'the frame scaled to fit');
    return;
  }
  document.documentElement.requestFullscreen().catch((error) =>
    addLog(`Kelvra: the browser refused full screen (${error.message}); the show plays in the page`));
}

function leaveFullScreen() {
  wantFullScreen = false;
  if (document.fullscreenElement) document.exitFullscreen().catch(() => {});
}

document.addEventListener('fullscreenchange', () => {
  fitCanvas();
  // Escape in the browser's full-screen view leaves that view before the
  // page hears of the key: leaving it ends the show, as Escape does.
  if (!document.fullscreenElement && wantFullScreen && report.state === 'running') key(kVirtualKeys.Escape, 0);
});

// ---- the frame on the canvas

const canvas = $('screen');

// Two ways to bring a frame to the canvas. WebGL takes the frame buffer's
// bytes (blue, green, red, unused) as a texture as they are and draws them
// with the colours swapped in its shader, one upload per frame; the 2D
// canvas needs the bytes in its own order (kelvra_rgba) and putImageData.
// The canvas holds the frame enlarged by a whole factor (fitCanvas), nearest
// neighbour either way; its CSS size does the rest.
function webglPresenter() {
  const gl = canvas.getContext('webgl', { alpha: false, antialias: false, depth: false, stencil: false,
                                          premultipliedAlpha: false, preserveDrawingBuffer: false });
  if (!gl) return null;
  const shader = (type, text) => {
    const s = gl.createShader(type);
    gl.shaderSource(s, text);
    gl.compileShader(s);
    return s;
  };
  const program = gl.createProgram();
  gl.attachShader(program, shader(gl.VERTEX_SHADER, `attribute vec2 p; varying vec2 t;
    void main() { t = vec2(p.x + 1.0, 1.0 - p.y) * 0.5; gl_Position = vec4(p, 0.0, 1.0); }`));
  gl.attachShader(program, shader(gl.FRAGMENT_SHADER, `#ifdef GL_FRAGMENT_PRECISION_HIGH
    precision highp float;
    #else
    precision mediump float;
    #endif
    uniform sampler2D frame; varying vec2 t;
    void main() { gl_FragColor = vec4(texture2D(frame, t).bgr, 1.0); }`));
  gl.bindAttribLocation(program, 0, 'p');
  gl.linkProgram(program);
  if (!gl.getProgramParameter(program, gl.LINK_STATUS)) return null;
  gl.useProgram(program);
  gl.bindBuffer(gl.ARRAY_BUFFER, gl.createBuffer());
  gl.bufferData(gl.ARRAY_BUFFER, new Float32Array([-1, -1, 1, -1, -1, 1, 1, 1]), gl.STATIC_DRAW);
  gl.enableVertexAttribArray(0);
  gl.vertexAttribPointer(0, 2, gl.FLOAT, false, 0, 0);
  gl.bindTexture(gl.TEXTURE_2D, gl.createTexture());
  for (const [name, value] of [[gl.TEXTURE_MIN_FILTER, gl.NEAREST], [gl.TEXTURE_MAG_FILTER, gl.NEAREST],
                               [gl.TEXTURE_WRAP_S, gl.CLAMP_TO_EDGE], [gl.TEXTURE_WRAP_T, gl.CLAMP_TO_EDGE]]) {
    gl.texParameteri(gl.TEXTURE_2D, name, value);
  }
  let size = '';
  return {
    name: 'webgl',
    draw(pointer, width, height) {
      const pixels = new Uint8Array(M.HEAPU8.buffer, pointer, width * height * 4);
      gl.viewport(0, 0, canvas.width, canvas.height);
      if (size !== `${width}x${height}`) {
        size = `${width}x${height}`;
        gl.texImage2D(gl.TEXTURE_2D, 0, gl.RGBA, width, height, 0, gl.RGBA, gl.UNSIGNED_BYTE, pixels);
      } else {
        gl.texSubImage2D(gl.TEXTURE_2D, 0, 0, 0, width, height, gl.RGBA, gl.UNSIGNED_BYTE, pixels);
      }
      gl.drawArrays(gl.TRIANGLE_STRIP, 0, 4);
    },
    // The canvas's pixels (RGBA, top row first): drawn again from the
    // texture, which holds the last frame, and read at once.
    read() {
      const { width, height } = canvas;
      gl.drawArrays(gl.TRIANGLE_STRIP, 0, 4);
      const upsideDown = new Uint8Array(width * height * 4);
      gl.readPixels(0, 0, width, height, gl.RGBA, gl.UNSIGNED_BYTE, upsideDown);
      const rows = new Uint8ClampedArray(upsideDown.length);
      for (let y = 0; y < height; y++) rows.set(upsideDown.subarray((height - 1 - y) * width * 4, (height - y) * width * 4), y * width * 4);
      return frameOf(rows);
    },
  };
}

function canvasPresenter() {
  const context = canvas.getContext('2d', { alpha: false });
  // An enlarged frame is put on a canvas of the frame's size first and
  // drawn from there, each pixel a block.
  let frameCanvas = null;
  // The frame as an ImageData over the module's memory, made again only
  // when the buffer moves, changes size or the memory is replaced.
  let image = null;
  return {
    name: '2d',
    draw(pointer, width, height) {
      const rgba = M._kelvra_rgba(pointer, width * height);
      const memory = M.HEAPU8.buffer;
      if (!image || image.memory !== memory || image.pointer !== rgba || image.data.width !== width ||
          image.data.height !== height) {
        image = { memory, pointer: rgba, data: new ImageData(new Uint8ClampedArray(memory, rgba, width * height * 4), width, height) };
      }
      if (canvas.width === width && canvas.height === height) {
        context.putImageData(image.data, 0, 0);
        return;
      }
      if (!frameCanvas || frameCanvas.width !== width || frameCanvas.height !== height) {
        frameCanvas = document.createElement('canvas');
        frameCanvas.width = width;
        frameCanvas.height = height;
      }
      frameCanvas.getContext('2d', { alpha: false }).putImageData(image.data, 0, 0);
      context.imageSmoothingEnabled = false;
      context.drawImage(frameCanvas, 0, 0, canvas.width, canvas.height);
    },
    read: () => frameOf(context.getImageData(0, 0, canvas.width, canvas.height).data),
  };
}

// The frame's own pixels (RGBA) from the canvas's: one of each block.
function frameOf(rgba) {
  const factor = report.placement ? report.placement.factor : 1;
  if (factor === 1) return rgba;
  const width = canvas.width / factor;
  const height = canvas.height / factor;
  const frame = new Uint8ClampedArray(width * height * 4);
  for (let y = 0; y < height; y++) {
    for (let x = 0; x < width; x++) {
      const from = (y * factor * canvas.width + x * factor) * 4;
      frame.set(rgba.subarray(from, from + 4), (y * width + x) * 4);
    }
  }
  return frame;
}

// WebGL where the browser draws it on a graphics processor, else the 2D
// canvas. WebGL drawn in software (SwiftShader, llvmpipe) takes processor
// time from the show's own work: in headless chromium the frames' own work
// took a fifth longer beside it than beside putImageData, which outweighs
// its cheaper upload. ?present=webgl and ?present=2d choose one outright.
// (In WebKitGTK under Xvfb neither was the faster one from run to run: its
// own compositing sets the pace there.)
function webglKind() {
  const probe = (options) => {
    const gl = document.createElement('canvas').getContext('webgl', options);
    if (!gl) return null;
    const info = gl.getExtension('WEBGL_debug_renderer_info');
    const renderer = String(gl.getParameter(info ? info.UNMASKED_RENDERER_WEBGL : gl.RENDERER));
    gl.getExtension('WEBGL_lose_context')?.loseContext();
    return renderer;
  };
  const renderer = probe({ failIfMajorPerformanceCaveat: true });
  if (renderer !== null && !/swiftshader|llvmpipe|softpipe|software/i.test(renderer)) return 'hardware';
  return renderer !== null || probe({}) !== null ? 'software' : 'none';
}

function choosePresenter() {
  const asked = params.get('present');
  if (asked === '2d') return canvasPresenter();
  const kind = asked === 'webgl' ? 'asked' : webglKind();
  if (kind === 'software') {
    sayOnce('WebGL is drawn in software here; frames go to the canvas by putImageData, which leaves the show more time');
    return canvasPresenter();
  }
  const webgl = kind === 'none' ? null : webglPresenter();
  if (webgl) return webgl;
  sayOnce('this browser offers no WebGL here; frames go to the canvas by putImageData');
  return canvasPresenter();
}
const presenter = choosePresenter();
report.presenter = presenter.name;

const frameSize = { width: 0, height: 0 };

function present(pointer, width, height) {
  if (frameSize.width !== width || frameSize.height !== height) {
    frameSize.width = width;
    frameSize.height = height;
    fitCanvas();
  }
  presenter.draw(pointer, width, height);
}

// The frame fills the page below its status line, or the whole screen in
// the browser's full-screen view, by the desktop's rules (placeFrame) in
// device pixels. The canvas holds the frame enlarged by the placement's
// whole factor with nearest neighbour; the browser brings it to its CSS size
// with linear filtering (sharp), or shows it as it is (a whole multiple).
// Unless the link says otherwise the pixels are 4:3 in full screen and
// square in the page, as on the desktop in full screen and in a window.
function fitCanvas() {
  if (!frameSize.width) return;
  const full = !!document.fullscreenElement;
  const ratio = window.devicePixelRatio || 1;
  const output = [Math.max(1, Math.floor((window.innerWidth - (full ? 0 : 16)) * ratio)),
                  Math.max(1, Math.floor((window.innerHeight - (full ? 0 : 80)) * ratio))];
  const aspect = link.aspect ?? (full ? '4:3' : 'square');
  const p = placeFrame(frameSize.width, frameSize.height, output[0], output[1], link.scaling, aspect);
  report.placement = { ...p, output, ratio, scaling: link.scaling, aspect };
  if (canvas.width !== frameSize.width * p.factor || canvas.height !== frameSize.height * p.factor) {
    canvas.width = frameSize.width * p.factor;
    canvas.height = frameSize.height * p.factor;
  }
  canvas.style.width = `${p.width / ratio}px`;
  canvas.style.height = `${p.height / ratio}px`;
  canvas.style.imageRendering = p.filter === 'linear' ? 'auto' : 'pixelated';
}
window.addEventListener('resize', fitCanvas);

// ---- the loading window

function showGauge(progress, maxValue) {
  const percent = maxValue > 0 ? Math.floor((progress * 100) / maxValue) : 0;
  document.querySelector('#gauge .fill').style.width = `${percent}%`;
  document.querySelector('#gauge .text').textContent = `${percent}%`;
}

// ---- the music's sound

// Pulls the show's music into the worklet, each chunk for the context frame
// at which it will be played, and tells the show when that chunk is heard
// on its own clock. Without an output the sound is pulled at the real pace
// and dropped, so the song still keeps time.
const feed = {
  audio: null,     // { context, node } once the start click opened them
  rate: kRate,
  silent: true,
  opened: false,
  rendered: 0,     // sound frames of the song rendered so far
  next: 0,         // context frame (or page clock in ms, silent) of the next chunk
  clockOffset: 0,  // the show's clock minus the page's

  open(rate, silent) {
    this.rate = rate;
    this.silent = silent || !this.audio;
    this.opened = true;
    this.next = null;
    this.clockOffset = M._kelvra_clock_ms() - performance.now();
    this.rendered = 0;
    report.audio = { ...(report.audio || {}), silent: this.silent, segments: [] };
  },

  close() {
    this.opened = false;
    if (this.audio) this.audio.node.port.postMessage({ stop: true });
  },

  // Page time (performance.now()) at which the output plays context time t.
  heardAt(t) {
    const context = this.audio.context;
    const stamp = outputStamp(context);
    if (stamp.performanceTime > 0) return stamp.performanceTime + (t - stamp.contextTime) * 1000;
    return performance.now() + (t - context.currentTime + (context.outputLatency || context.baseLatency || 0)) * 1000;
  },

  render(frames, heardAtMs) {
    const pointer = M._kelvra_audio_render(frames, heardAtMs + this.clockOffset);
    return pointer ? new Int16Array(M.HEAPU8.buffer, pointer, frames * 2) : null;
  },

  pump() {
    if (!this.opened || !M) return;
    const lead = document.hidden ? kHiddenLead : kLead;
    if (this.silent) {
      const now = performance.now();
      if (this.next === null) this.next = now;
      while (this.next < now + lead * 1000) {
        this.render(kChunk, this.next);
        this.next += (kChunk * 1000) / this.rate;
      }
      return;
    }
    const context = this.audio.context;
    const now = context.currentTime * this.rate;
    if (this.next === null || this.next < now + 0.02 * this.rate) {
      // The first chunk, or the output ran dry: start again a little ahead.
      // Each such stretch is kept: from context frame `at` on, the output
      // plays `frames` of the song's sound from its frame `rendered` on.
      this.next = Math.ceil(now + 0.05 * this.rate);
      report.audio.segments.push({ at: this.next, rendered: this.rendered, frames: 0 });
    }
    const segment = report.audio.segments[report.audio.segments.length - 1];
    while (this.next < now + lead * this.rate) {
      const sound = this.render(kChunk, this.heardAt(this.next / this.rate));
      if (!sound) return;
      const left = new Float32Array(kChunk);
      const right = new Float32Array(kChunk);
      for (let i = 0; i < kChunk; i++) {
        left[i] = sound[2 * i] / 32768;
        right[i] = sound[2 * i + 1] / 32768;
      }
      this.audio.node.port.postMessage({ start: this.next, left, right }, [left.buffer, right.buffer]);
      this.next += kChunk;
      this.rendered += kChunk;
      segment.frames += kChunk;
    }
  },
};
setInterval(() => feed.pump(), 20);

// When the output plays context time contextTime, by the page's clock;
// performanceTime 0 where the browser cannot say. A stamp must be of the
// last second and near the context's clock: WebKitGTK 2.50 answers with a
// page time ahead of the page's clock and running at twice its pace, which
// would promise the sound ever later and hold the song at its first rows.
function outputStamp(context) {
  const stamp = context.getOutputTimestamp ? context.getOutputTimestamp() : { contextTime: 0, performanceTime: 0 };
  if (stamp.performanceTime > 0) {
    const age = performance.now() - stamp.performanceTime;
    if (age >= -50 && age < 1000 && Math.abs(stamp.contextTime - context.currentTime) < 0.5) return stamp;
    sayOnce('this browser\'s audio output timestamp does not follow the page\'s clock; the frames follow ' +
            'the sound by the context\'s clock and the output\'s latency');
  }
  return { contextTime: 0, performanceTime: 0 };
}

// Opens the output in the click that starts the show: browsers keep audio
// suspended until the user does something.
async function openAudio() {
  if (feed.audio) return;
  try {
    if (typeof AudioContext !== 'function') throw new Error('the browser has no Web Audio');
    const context = new AudioContext({ sampleRate: kRate, latencyHint: 'interactive' });
    const resumed = context.resume();
    if (!context.audioWorklet) {
      context.close();
      throw new Error('the browser has no AudioWorklet');
    }
    if (!context.getOutputTimestamp && !('outputLatency' in context)) {
      sayOnce('this browser does not say when its audio output plays (getOutputTimestamp, outputLatency); ' +
              'the frames follow the sound as it is queued');
    }
    await context.audioWorklet.addModule('kelvra-audio.js');
    const node = new AudioWorkletNode(context, 'kelvra-audio', { numberOfInputs: 0, outputChannelCount: [2] });
    node.connect(context.destination);
    node.port.onmessage = (event) => Object.assign(report.audio, event.data);
    await Promise.race([resumed, new Promise((resolve) => setTimeout(resolve, 1500))]);
    if (context.state !== 'running') throw new Error('the browser keeps audio suspended');
    feed.audio = { context, node };
    report.audio = { problem: null };
  } catch (error) {
    report.audio = { problem: String(error.message || error) };
  }
}

// ---- running the show

const kRunning = -1;
const kLoading = -2;      // the archive is still loading
const kLoadSliceMs = 10;  // loading time per animation frame, leaving the rest of it to paint

async function start() {
  if (report.state !== 'menu') return;
  report.state = 'starting';
  choice.windowed = $('menu-windowed').checked;
  if (!choice.windowed) enterFullScreen();  // while the click still counts as the user's
  await openAudio();
  try {
    await writeShowFiles();
  } catch (error) {
    addLog(`Kelvra: the show's files could not be read: ${error.message}`);
    ended(2);
    return;
  }
  if (report.audio.problem) {
    M._kelvra_set_audio(0, withCString(report.audio.problem));
  } else {
    M._kelvra_set_audio(1, 0);
  }
  show('loading');
  showGauge(0, 100);
  report.state = 'loading';
  // The loading window shows before the show loads its files.
  await new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve)));
  let code = M._kelvra_start(choice.resolution, choice.windowed ? 1 : 0, 0, link.start);
  // The archive loads a slice at a time, one slice per animation frame, so
  // that the browser paints the gauge in between.
  while (code === kLoading) {
    await new Promise((resolve) => requestAnimationFrame(resolve));
    code = M._kelvra_load(kLoadSliceMs);
  }
  if (code !== kRunning) {
    ended(code);
    return;
  }
  show('stage');
  $('leave').hidden = !matchMedia('(pointer: coarse)').matches;
  report.state = 'running';
  fitCanvas();
  requestAnimationFrame(frame);
}

function withCString(text) {
  const size = M.lengthBytesUTF8(text) + 1;
  const pointer = M._malloc(size);
  M.stringToUTF8(text, pointer, size);
  return pointer;
}

function leaveMenu() {
  if (report.state !== 'menu') return;
  ended(M._kelvra_start(0, 0, 1, 0));
}

function frame() {
  if (report.state !== 'running') return;
  feed.pump();
  const began = performance.now();
  const code = M._kelvra_frame(document.visibilityState === 'visible' ? 1 : 0);
  const at = performance.now();
  report.frameMs.push(at - began);
  report.presentMs.push(M._kelvra_present_ms());
  const info = new Int32Array(M.HEAPU8.buffer, M._kelvra_frame_info(), 3);
  const entry = { at, elapsed: info[0], position: info[1], row: info[2], heard: null };
  if (feed.audio && !feed.silent) {
    const stamp = outputStamp(feed.audio.context);
    if (stamp.performanceTime > 0) entry.heard = stamp.contextTime + (at - stamp.performanceTime) / 1000;
  }
  report.frames.push(entry);
  if (report.frames.length > 20000) report.frames.splice(0, 10000);
  $('status').textContent = `position ${entry.position} row ${entry.row}`;
  takeSnapshots(entry);
  if (code !== kRunning) {
    ended(code);
    return;
  }
  requestAnimationFrame(frame);
}

function key(code, shift) {
  if (report.state !== 'running') return;
  const result = M._kelvra_key(code, shift);
  if (result !== kRunning) ended(result);
}

// The first frame that satisfies a test: resolves with the frame's entry and
// its hash; its pixels (RGBA) are kept in report.pictures[name].
// Each is tried right after every frame, while the canvas holds it.
report.pictures = {};
const snapshots = [];
report.snapshot = (name, test) => new Promise((resolve) => {
  if (report.state !== 'running') resolve(null);
  else snapshots.push({ name, test, resolve });
});

function takeSnapshots(last) {
  for (const wanted of snapshots.splice(0)) {
    if (report.state !== 'running') {
      wanted.resolve(null);
    } else if (wanted.test(last)) {
      report.pictures[wanted.name] = presenter.read();
      wanted.resolve({ ...last, hash: M.UTF8ToString(M._kelvra_frame_hash()) });
    } else {
      snapshots.push(wanted);
    }
  }
}

function ended(code) {
  report.state = 'ended';
  takeSnapshots(null);
  report.exitCode = code;
  feed.close();
  leaveFullScreen();
  const words = {
    0: 'The show has ended.',
    255: 'The start menu was left (exit code 255).',
  };
  $('ended-text').textContent = words[code] || `The show stopped with exit code ${code}.`;
  show('ended');
  $('again').focus();
  M = null;  // this instance has run its course
}

async function playAgain() {
  show('starting');
  report.state = 'starting';
  report.frames = [];
  report.frameMs = [];
  report.presentMs = [];
  M = await newInstance();
  showMenu();
}

// ---- input

document.addEventListener('keydown', (event) => {
  if ($('message').open) return;
  if (report.state === 'menu') {
    menuKey(event);
  } else if (report.state === 'running') {
    const code = kVirtualKeys[event.key] || (event.key.length === 1 ? event.key.toUpperCase().charCodeAt(0) : 0);
    if (code) {
      event.preventDefault();
      key(code, (event.shiftKey ? 1 : 0) | (event.altKey ? 2 : 0) | (event.ctrlKey ? 4 : 0));
    }
  }
});
$('menu').addEventListener('submit', (event) => {
  event.preventDefault();
  start();
});
$('again').addEventListener('click', playAgain);
$('leave').addEventListener('click', () => key(kVirtualKeys.Escape, 0));
$('file-input').addEventListener('change', (event) => takeFiles(event.target.files));
document.addEventListener('dragover', (event) => {
  event.preventDefault();
  document.body.classList.add('dropping');
});
document.addEventListener('dragleave', () => document.body.classList.remove('dropping'));
document.addEventListener('drop', (event) => {
  event.preventDefault();
  document.body.classList.remove('dropping');
  if (report.state === 'menu' || report.state === 'ended') takeFiles(event.dataTransfer.files);
});
window.addEventListener('pagehide', () => {
  if (report.state === 'running') M._kelvra_close();
});

// ---- offline: the service worker keeps the page and the show's data

report.offline = null;  // 'kept' once this build is kept for offline use, else why not
if ('serviceWorker' in navigator) {
  navigator.serviceWorker.register('kelvra-sw.js').then(() => navigator.serviceWorker.ready)
    .then(() => { report.offline = 'kept'; },
      (error) => {
        report.offline = String(error.message || error);
        addLog(`Kelvra: the page cannot keep itself for offline use: ${report.offline}`);
      });
} else {
  report.offline = 'this browser has no service workers';
}

// ---- off we go

newInstance().then((instance) => {
  M = instance;
  buildMenu();
  readLink(menuTexts.items);
  showMenu();
}, (error) => {
  $('starting').textContent = `The show could not start in this browser: ${error.message || error}`;
});
