#!/usr/bin/env python3
# Draws the product mark (a speech bubble whose tail is an "e" stroke, 3-pixel
# round strokes in a 40-pixel box, colour #7C86FF) into the two PNG files the
# sign-in screen shows (client/services/images), at 1x and 2x, and the same
# pixels unencoded (.rgba: rows of R, G, B, A bytes) that the screen reads
# without an image decoder.
# Usage: tools/logo/logo-mark.py [OUTPUT_DIR]
import math, zlib, struct
def arc(p1, p2, rx, ry, cw, n=48):
    x1,y1=p1; x2,y2=p2
    xp=(x1-x2)/2; yp=(y1-y2)/2
    lam=xp*xp/(rx*rx)+yp*yp/(ry*ry)
    if lam>1: rx*=math.sqrt(lam); ry*=math.sqrt(lam)
    fs=1 if cw else 0; fa=0
    sign=1 if fa!=fs else -1
    num=rx*rx*ry*ry-rx*rx*yp*yp-ry*ry*xp*xp; den=rx*rx*yp*yp+ry*ry*xp*xp
    coef=sign*math.sqrt(max(0,num/den))
    cxp=coef*rx*yp/ry; cyp=-coef*ry*xp/rx
    cx=cxp+(x1+x2)/2; cy=cyp+(y1+y2)/2
    def ang(ux,uy,vx,vy):
        a=math.atan2(ux*vy-uy*vx, ux*vx+uy*vy); return a
    t1=ang(1,0,(xp-cxp)/rx,(yp-cyp)/ry)
    dt=ang((xp-cxp)/rx,(yp-cyp)/ry,(-xp-cxp)/rx,(-yp-cyp)/ry)
    if fs==0 and dt>0: dt-=2*math.pi
    if fs==1 and dt<0: dt+=2*math.pi
    return [(cx+rx*math.cos(t1+dt*i/n), cy+ry*math.sin(t1+dt*i/n)) for i in range(1,n+1)]
# bubble
b=[(20,5)]
b+=arc(b[-1],(35,19),15,14,True); b+=arc(b[-1],(20,33),15,14,True)
b+=[(11,36),(12,29.5)]; b+=arc(b[-1],(20,5),15,14,True)
e=[(14,19),(26,19)]
e+=arc(e[-1],(20,13),6,6,False); e+=arc(e[-1],(25,23.5),6,6,False)
segs=[]
for poly in (b,e):
    for i in range(len(poly)-1): segs.append((poly[i],poly[i+1]))
def dist(px,py,a,c):
    ax,ay=a; bx,by=c; dx=bx-ax; dy=by-ay; L=dx*dx+dy*dy
    t=0 if L==0 else max(0,min(1,((px-ax)*dx+(py-ay)*dy)/L))
    qx=ax+t*dx-px; qy=ay+t*dy-py; return qx*qx+qy*qy
def render(scale, path):
    W=40*scale; S=4; rows=[]
    for y in range(W):
        row=bytearray([0])
        for x in range(W):
            # quick reject by bbox: check segments near
            hit=0
            for sy in range(S):
                for sx in range(S):
                    px=(x+(sx+0.5)/S)/scale; py=(y+(sy+0.5)/S)/scale
                    if any(dist(px,py,a,c)<=2.25 for a,c in segs): hit+=1
            al=round(255*hit/(S*S))
            row+=bytes([0x7C,0x86,0xFF,al])
        rows.append(bytes(row))
    raw=b''.join(rows)
    def chunk(t,d): return struct.pack('>I',len(d))+t+d+struct.pack('>I',zlib.crc32(t+d)&0xffffffff)
    png=b'\x89PNG\r\n\x1a\n'+chunk(b'IHDR',struct.pack('>IIBBBBB',W,W,8,6,0,0,0))+chunk(b'IDAT',zlib.compress(raw,9))+chunk(b'IEND',b'')
    open(path,'wb').write(png)
    open(path[:-len('.png')]+'.rgba','wb').write(b''.join(r[1:] for r in rows))
import sys, os
out = sys.argv[1] if len(sys.argv) > 1 else '.'
render(1, os.path.join(out, 'logo-mark.png'))
render(2, os.path.join(out, 'logo-mark@2x.png'))
