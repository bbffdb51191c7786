// Added to the end of korvanis.js: the page hands a key press to the
// program through Module.korvanisKey(code, key, modifiers), which says
// whether it was a key of the PC keyboard.
//
// It calls the program directly rather than through ccall: the program is
// asleep (Asyncify) when keys arrive, and ccall would take this short call
// for an asynchronous one and claim the sleeping run's completion.
//
// Both texts are copied onto the program's stack, so their length is
// bounded first: no key of a keyboard has a longer name or value, and a
// longer text (a script's event) would overrun the stack.
var korvanisKeyTextLimit = 64;
Module['korvanisKey'] = function (code, key, modifiers) {
  if (typeof code !== 'string' || typeof key !== 'string' ||
      code.length > korvanisKeyTextLimit || key.length > korvanisKeyTextLimit) {
    return false;
  }
  var stack = stackSave();
  try {
    var codeLength = lengthBytesUTF8(code) + 1;
    var codeText = stackAlloc(codeLength);
    stringToUTF8(code, codeText, codeLength);
    var keyLength = lengthBytesUTF8(key) + 1;
    var keyText = stackAlloc(keyLength);
    stringToUTF8(key, keyText, keyLength);
    return _korvanis_web_key(codeText, keyText, modifiers) !== 0;
  } finally {
    stackRestore(stack);
  }
};
