// Preloaded into node.exe under Wine only (NODE_OPTIONS=--require). Wine 8's setsockopt
// knows no IPPROTO_TCP option 3 (TCP_KEEPALIVE, the idle time before the first probe),
// and libuv for Windows applies a keep-alive set before the connection is made while it
// connects: the error then ends the connection as "connect UNKNOWN". undici, and so every
// fetch of the Vercel CLI, sets it that early. Set once connected, libuv's error is
// dropped by node and the connection goes on, as it does on Windows itself.
"use strict";
const net = require("node:net");

const setKeepAlive = net.Socket.prototype.setKeepAlive;
net.Socket.prototype.setKeepAlive = function (...args) {
  if (this.connecting) {
    this.once("connect", () => setKeepAlive.apply(this, args));
    return this;
  }
  return setKeepAlive.apply(this, args);
};
