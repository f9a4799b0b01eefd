// node-routeros's side of the peer benchmark, timed as ours is. Prints one JSON object.
//   node peer_client.js NODE_MODULES PORT [listing-runs] [login-runs]
//   login: connect() (connect and log in) then close(); listing: write('/ip/hotspot/user/print')
//   until its promise gives the parsed entries.
const path = require('path');
const [modules, portText, listingText, loginText] = process.argv.slice(2);
const { RouterOSAPI } = require(path.join(modules, 'node-routeros'));
const port = Number(portText);
const listingRuns = Number(listingText || 5);
const loginRuns = Number(loginText || 50);

const median = (values) => values.slice().sort((a, b) => a - b)[Math.floor(values.length / 2)];
const since = (start) => Number(process.hrtime.bigint() - start) / 1000;  // microseconds
const open = () => new RouterOSAPI({ host: '127.0.0.1', port, user: 'admin', password: '', timeout: 120 });

(async () => {
  const logins = [];
  for (let i = 0; i < loginRuns; i++) {
    const start = process.hrtime.bigint();
    const conn = open();
    await conn.connect();
    await conn.close();
    logins.push(since(start));
  }
  const conn = open();
  await conn.connect();
  const listings = [];
  let rows = [];
  let peakRss = 0;
  for (let i = 0; i < listingRuns; i++) {
    rows = [];
    const start = process.hrtime.bigint();
    rows = await conn.write('/ip/hotspot/user/print');
    listings.push(since(start) / 1000);
    peakRss = Math.max(peakRss, process.memoryUsage().rss);
  }
  await conn.close();
  console.log(JSON.stringify({
    client: 'node-routeros', login_us: median(logins), listing_ms: median(listings),
    listing_ms_min: Math.min(...listings), entries: rows.length, last: rows.length ? rows[rows.length - 1].name : '',
    rss_kib_after_listing: Math.round(peakRss / 1024),
  }));
})().catch((e) => { console.error(e); process.exit(1); });
