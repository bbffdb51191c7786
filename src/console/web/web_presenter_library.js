// The page's side of the browser presenter (an emscripten JS library): the
// program's sleeps, the canvas, the screen area and the bell. The page
// (korvanis.html) passes its elements in the module's options:
//   korvanisCanvas   the <canvas> that shows the console
//   korvanisArea     the element whose size the picture fits (4:3)
//   korvanisState    an object the page and its tests read: sleepingForKey,
//                    wake(), which ends the current sleep early, audio (the
//                    page's AudioContext, once it has one), onEnd(status),
//                    and stopped, which the page sets once the program has
//                    failed: it is never woken again and draws nothing more

mergeInto(LibraryManager.library, {
  korvanis_web_wait__deps: ['$Asyncify'],
  korvanis_web_wait: function (milliseconds, forKey) {
    return Asyncify.handleSleep(function (wakeUp) {
      var state = Module['korvanisState'];
      var timer = null;
      var done = false;
      function finish() {
        if (done) return;
        done = true;
        if (timer !== null) clearTimeout(timer);
        state.wake = null;
        state.sleepingForKey = false;
        if (state.stopped) return;
        wakeUp();
      }
      state.wake = finish;
      state.sleepingForKey = forKey !== 0;
      if (milliseconds >= 0) timer = setTimeout(finish, milliseconds);
    });
  },

  korvanis_web_screen_area: function (widthOut, heightOut) {
    var area = Module['korvanisArea'];
    var ratio = window.devicePixelRatio || 1;
    HEAP32[widthOut >> 2] = Math.max(4, Math.floor(area.clientWidth * ratio));
    HEAP32[heightOut >> 2] = Math.max(3, Math.floor(area.clientHeight * ratio));
  },

  korvanis_web_present: function (rgba, width, height, top, bottom) {
    if (Module['korvanisState'].stopped) return;
    var canvas = Module['korvanisCanvas'];
    var ratio = window.devicePixelRatio || 1;
    if (canvas.width !== width || canvas.height !== height) {
      canvas.width = width;
      canvas.height = height;
      canvas.style.width = width / ratio + 'px';
      canvas.style.height = height / ratio + 'px';
      top = 0;
      bottom = height;
    }
    var pixels = new Uint8ClampedArray(HEAPU8.buffer, rgba, width * height * 4);
    canvas.getContext('2d').putImageData(new ImageData(pixels, width, height), 0, 0,
                                         0, top, width, bottom - top);
  },

  korvanis_web_end: function (status) {
    var state = Module['korvanisState'];
    if (state.onEnd) state.onEnd(status);
  },

  // The console bell: 800 Hz for a quarter of a second. Browsers start
  // audio only after the user has pressed a key on the page; until then,
  // or without audio at all, the bell is silent.
  korvanis_web_bell: function () {
    var audio = Module['korvanisState'].audio;
    if (!audio) return;
    function sound() {
      try {
        var now = audio.currentTime;
        var tone = audio.createOscillator();
        var level = audio.createGain();
        tone.type = 'square';
        tone.frequency.value = 800;
        level.gain.setValueAtTime(0, now);
        level.gain.linearRampToValueAtTime(0.08, now + 0.002);
        level.gain.setValueAtTime(0.08, now + 0.248);
        level.gain.linearRampToValueAtTime(0, now + 0.25);
        tone.connect(level);
        level.connect(audio.destination);
        tone.start(now);
        tone.stop(now + 0.25);
      } catch (error) {
        // A bell that cannot sound never stops the program.
      }
    }
    if (audio.state === 'running') {
      sound();
    } else if (audio.state === 'suspended') {
      // Sounds once the browser lets the page's audio start, if ever.
      try {
        audio.resume().then(sound, function () {});
      } catch (error) {
        // No audio: no bell.
      }
    }
  },
});
