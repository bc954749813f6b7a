// The audio worklet of the show's page: plays the chunks of sound the page
// renders, each at the context frame it was made for. A chunk that comes too
// late is heard only from where the output is; a gap is silence. So the
// sound never drifts from the times the page promised the show.
class KelvraAudio extends AudioWorkletProcessor {
  constructor() {
    super();
    this.chunks = [];
    this.played = 0;
    this.missing = 0;
    this.lastReport = 0;
    this.port.onmessage = (event) => {
      if (event.data.stop) this.chunks = [];
      else this.chunks.push(event.data);
    };
  }

  process(inputs, outputs) {
    const left = outputs[0][0];
    const right = outputs[0][1] || left;
    let frame = currentFrame;
    for (let i = 0; i < left.length; i++, frame++) {
      while (this.chunks.length && this.chunks[0].start + this.chunks[0].left.length <= frame) this.chunks.shift();
      const chunk = this.chunks[0];
      if (chunk && frame >= chunk.start) {
        left[i] = chunk.left[frame - chunk.start];
        right[i] = chunk.right[frame - chunk.start];
        this.played++;
      } else {
        left[i] = right[i] = 0;
        if (this.played > 0) this.missing++;
      }
    }
    if (currentFrame - this.lastReport >= sampleRate / 4) {
      this.lastReport = currentFrame;
      this.port.postMessage({ played: this.played, missing: this.missing, frame: currentFrame });
    }
    return true;
  }
}

registerProcessor('kelvra-audio', KelvraAudio);
