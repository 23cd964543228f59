#include "play/templates/relay_server.h"

namespace hv::play {

// Stored as written into server/main.go, without a line feed added.
const std::string_view kRelayServerSource = R"go(// Relay server for this game's multiplayer. Every player connects here over
// TCP, gets a number, and the server passes each player's messages on to the
// others. It keeps no game state: the one place for the game's own rules is
// marked in handleLine below.
//
// Run it with `go run .` in this folder. It listens on :7777, or on the
// address in the SERVER_ADDR environment variable (for example
// SERVER_ADDR=127.0.0.1:9000). There is no login: anyone who can reach the
// port can join, so keep it behind a firewall unless the game is public.
//
// Protocol: one JSON object per line, each line at most 1 MiB.
//
//	from a player:  {"type":"send","data":...,"to":2}  (no "to": everyone else)
//	                {"type":"ping","t":...}
//	to a player:    {"type":"welcome","id":1,"peers":[...]}
//	                {"type":"join","id":2}  {"type":"leave","id":2}
//	                {"type":"msg","from":1,"data":...}  {"type":"pong","t":...}
//	                {"type":"error","message":"..."}
package main

import (
	"bufio"
	"bytes"
	"encoding/json"
	"errors"
	"log"
	"net"
	"os"
	"os/signal"
	"sort"
	"sync"
	"time"
)

const (
	maxClients   = 64
	maxLineBytes = 1 << 20
	queueLines   = 256
	timeLimit    = 5 * time.Minute
)

var errLineTooLong = errors.New("line too long")

type client struct {
	id   uint64
	conn net.Conn
	out  chan []byte
	gone bool
}

type relay struct {
	mu      sync.Mutex
	clients map[uint64]*client
	lastID  uint64
}

type welcomeMsg struct {
	ID    uint64   `json:"id"`
	Peers []uint64 `json:"peers"`
	Type  string   `json:"type"`
}

type idMsg struct {
	ID   uint64 `json:"id"`
	Type string `json:"type"`
}

type relayedMsg struct {
	Data json.RawMessage `json:"data"`
	From uint64          `json:"from"`
	Type string          `json:"type"`
}

type pongMsg struct {
	T    json.RawMessage `json:"t"`
	Type string          `json:"type"`
}

type errorMsg struct {
	Message string `json:"message"`
	Type    string `json:"type"`
}

func main() {
	addr := os.Getenv("SERVER_ADDR")
	if addr == "" {
		addr = ":7777"
	}
	// Ask for interrupts before saying where it listens, so a stop that
	// follows that line at once is never missed.
	stop := make(chan os.Signal, 1)
	signal.Notify(stop, os.Interrupt)
	listener, err := net.Listen("tcp", addr)
	if err != nil {
		log.Fatal(err)
	}
	log.Printf("relay listening on %s", listener.Addr())
	go func() {
		<-stop
		log.Print("relay stopping")
		listener.Close()
	}()

	r := &relay{clients: map[uint64]*client{}}
	for {
		conn, err := listener.Accept()
		if err != nil {
			if errors.Is(err, net.ErrClosed) {
				return
			}
			log.Print(err)
			time.Sleep(50 * time.Millisecond)
			continue
		}
		go r.serve(conn)
	}
}

func (r *relay) serve(conn net.Conn) {
	if tcp, ok := conn.(*net.TCPConn); ok {
		tcp.SetNoDelay(true)
	}
	c := r.admit(conn)
	if c == nil {
		conn.Close()
		return
	}
	go c.write()
	defer r.remove(c)

	reader := bufio.NewReaderSize(conn, 8192)
	first := true
	for {
		if !first {
			conn.SetReadDeadline(time.Now().Add(timeLimit))
		}
		line, err := readLine(reader)
		if err == errLineTooLong {
			r.mu.Lock()
			r.queue(c, errorMsg{"line too long", "error"})
			r.mu.Unlock()
			return
		}
		if err != nil {
			return
		}
		first = false
		r.handleLine(c, line)
	}
}

// readLine reads up to the next line feed, without it and without one
// carriage return before it.
func readLine(reader *bufio.Reader) ([]byte, error) {
	var line []byte
	for {
		part, err := reader.ReadSlice('\n')
		line = append(line, part...)
		if err == nil {
			line = line[:len(line)-1]
			if len(line) > maxLineBytes {
				return nil, errLineTooLong
			}
			return bytes.TrimSuffix(line, []byte("\r")), nil
		}
		if len(line) > maxLineBytes {
			return nil, errLineTooLong
		}
		if err != bufio.ErrBufferFull {
			return nil, err
		}
	}
}

// admit numbers a new client, greets it and tells the others; nil when the
// server is full.
func (r *relay) admit(conn net.Conn) *client {
	r.mu.Lock()
	defer r.mu.Unlock()
	if len(r.clients) >= maxClients {
		return nil
	}
	r.lastID++
	c := &client{id: r.lastID, conn: conn, out: make(chan []byte, queueLines)}
	peers := make([]uint64, 0, len(r.clients))
	for id := range r.clients {
		peers = append(peers, id)
	}
	sort.Slice(peers, func(i, j int) bool { return peers[i] < peers[j] })
	r.queue(c, welcomeMsg{c.id, peers, "welcome"})
	for _, other := range r.clients {
		r.queue(other, idMsg{c.id, "join"})
	}
	r.clients[c.id] = c
	return c
}

// remove forgets a client, lets its queue drain and tells the others.
func (r *relay) remove(c *client) {
	r.mu.Lock()
	defer r.mu.Unlock()
	if c.gone {
		return
	}
	c.gone = true
	delete(r.clients, c.id)
	close(c.out)
	for _, other := range r.clients {
		r.queue(other, idMsg{c.id, "leave"})
	}
}

// queue puts one line on a client's queue; a client that has fallen
// queueLines behind is dropped. The caller holds r.mu.
func (r *relay) queue(c *client, msg interface{}) {
	if c.gone {
		return
	}
	line, err := json.Marshal(msg)
	if err != nil {
		return
	}
	select {
	case c.out <- append(line, '\n'):
	default:
		log.Printf("client %d is too far behind; dropping it", c.id)
		c.conn.Close()
	}
}

func (c *client) write() {
	for line := range c.out {
		c.conn.SetWriteDeadline(time.Now().Add(timeLimit))
		if _, err := c.conn.Write(line); err != nil {
			c.conn.Close()
			for range c.out {
			}
			return
		}
	}
	c.conn.Close()
}

func (r *relay) handleLine(c *client, line []byte) {
	if len(bytes.TrimSpace(line)) == 0 {
		return
	}
	if !json.Valid(line) {
		var value interface{}
		err := json.Unmarshal(line, &value)
		r.reply(c, "invalid JSON: "+err.Error())
		return
	}
	// Valid JSON that is not an object has no type.
	var fields map[string]json.RawMessage
	json.Unmarshal(line, &fields)
	var kind string
	if raw, ok := fields["type"]; ok {
		json.Unmarshal(raw, &kind)
	}

	r.mu.Lock()
	defer r.mu.Unlock()
	switch kind {
	case "send":
		data := fields["data"]
		if data == nil {
			data = json.RawMessage("null")
		}
		// The game's own rules go here: check or change data before it is
		// relayed, answer the sender with r.queue(c, ...), or keep score.
		msg := relayedMsg{data, c.id, "msg"}
		raw, hasTo := fields["to"]
		if !hasTo {
			for _, other := range r.clients {
				if other != c {
					r.queue(other, msg)
				}
			}
			return
		}
		var to uint64
		if string(raw) == "null" || json.Unmarshal(raw, &to) != nil {
			r.queue(c, errorMsg{"no such peer", "error"})
			return
		}
		target := r.clients[to]
		if target == nil || target == c {
			r.queue(c, errorMsg{"no such peer", "error"})
			return
		}
		r.queue(target, msg)
	case "ping":
		t := fields["t"]
		if t == nil {
			t = json.RawMessage("null")
		}
		r.queue(c, pongMsg{t, "pong"})
	default:
		r.queue(c, errorMsg{"unknown type: " + kind, "error"})
	}
}

func (r *relay) reply(c *client, message string) {
	r.mu.Lock()
	defer r.mu.Unlock()
	r.queue(c, errorMsg{message, "error"})
}
)go";

}  // namespace hv::play
