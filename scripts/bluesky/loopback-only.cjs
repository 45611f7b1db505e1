// Every server of the test network listens on 127.0.0.1 only: a port, an empty
// call or an options object without a path is bound to the loopback address.
const net = require('net');
const listen = net.Server.prototype.listen;
net.Server.prototype.listen = function (...args) {
  if (typeof args[0] === 'number' || (typeof args[0] === 'string' && /^\d+$/.test(args[0]))) {
    const port = Number(args[0]);
    const rest = args.slice(1).filter((a) => typeof a === 'function' || typeof a === 'number');
    return listen.call(this, port, '127.0.0.1', ...rest.filter((a) => typeof a === 'function'));
  }
  if (args.length === 0 || typeof args[0] === 'function') {
    return listen.call(this, 0, '127.0.0.1', ...args);
  }
  if (args[0] && typeof args[0] === 'object' && !args[0].path) {
    return listen.call(this, { ...args[0], host: '127.0.0.1' }, ...args.slice(1));
  }
  return listen.apply(this, args);
};
