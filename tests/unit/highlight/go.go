package main

import (
	"context"
	"errors"
	"fmt"
	"time"
)

var ErrTimeout = errors.New("délai dépassé")

type Backoff struct {
	Base   time.Duration
	Factor float64
	Cap    time.Duration
}

func (b Backoff) Delay(attempt int) time.Duration {
	d := float64(b.Base)
	for i := 0; i < attempt; i++ {
		d *= b.Factor
	}
	if time.Duration(d) > b.Cap {
		return b.Cap
	}
	return time.Duration(d)
}

func main() {
	ctx, cancel := context.WithTimeout(context.Background(), 2*time.Second)
	defer cancel()
	b := Backoff{Base: time.Second, Factor: 1.5, Cap: 30 * time.Second}
	select {
	case <-ctx.Done():
		fmt.Println(ErrTimeout)
	case <-time.After(b.Delay(3)):
		fmt.Printf("attente %v\n", b.Delay(3))
	}
}
