-- Community board: posts, comments, likes, notices. Anonymous writers stay anonymous to other users:
-- clients cannot select creator_id of boards and comments, nor from_user_id of notifications,
-- and read posts and comments through views that mask another user's anonymous id.

create table public.boards (
  id uuid not null primary key default gen_random_uuid(),
  title text not null,
  board_name text not null check (board_name in ('🆓자유게시판', '📈주식갤러리', '🏢부동산갤러리', '🗨️허언증갤러리')),
  content jsonb not null check (jsonb_typeof(content) = 'array'),
  creator_id uuid not null references auth.users (id) on delete cascade,
  created_at timestamptz not null default now(),
  updated_at timestamptz not null default now(),
  like_count integer not null default 0,
  is_anonymous boolean not null default false,
  anonymous_name text default null,
  check (is_anonymous or anonymous_name is null)
);
create index boards_created_idx on public.boards (created_at desc);
create index boards_like_created_idx on public.boards (like_count desc, created_at desc);
create index boards_creator_created_idx on public.boards (creator_id, created_at desc);

-- A comment tree per post; deleting a comment removes its whole subtree.
create table public.comments (
  id uuid not null primary key default gen_random_uuid(),
  board_id uuid not null references public.boards (id) on delete cascade,
  creator_id uuid not null references auth.users (id) on delete cascade,
  is_anonymous boolean not null default false,
  parent_id uuid default null references public.comments (id) on delete cascade,
  content text not null,
  created_at timestamptz not null default now(),
  anonymous_name text default null,
  check (is_anonymous or anonymous_name is null)
);
create index comments_board_created_idx on public.comments (board_id, created_at);
create index comments_creator_created_idx on public.comments (creator_id, created_at);
create index comments_parent_idx on public.comments (parent_id);

create table public.like_boards (
  id uuid not null primary key default gen_random_uuid(),
  user_id uuid not null references auth.users (id) on delete cascade,
  board_id uuid not null references public.boards (id) on delete cascade,
  created_at timestamptz not null default now(),
  unique (user_id, board_id)
);
create index like_boards_board_idx on public.like_boards (board_id);

create table public.like_comments (
  id uuid not null primary key default gen_random_uuid(),
  comment_id uuid not null references public.comments (id) on delete cascade,
  user_id uuid not null references auth.users (id) on delete cascade,
  board_id uuid not null references public.boards (id) on delete cascade,
  created_at timestamptz not null default now(),
  unique (user_id, comment_id)
);
create index like_comments_user_board_idx on public.like_comments (user_id, board_id);
create index like_comments_comment_idx on public.like_comments (comment_id);

-- user_id (the recipient) is filled in by the server from the target of the notice.
create table public.notifications (
  id uuid not null primary key default gen_random_uuid(),
  user_id uuid not null references auth.users (id) on delete cascade,
  type text not null check (type in ('board_comment', 'reply_comment', 'note_comment', 'merge_request')),
  title text not null,
  body text not null,
  related_id uuid default null,
  target_type text default null check (target_type is null or target_type in ('board', 'note', 'merge_request')),
  target_id uuid default null,
  -- kept for moderation, never selectable by clients
  from_user_id uuid default null references auth.users (id) on delete set null,
  is_read boolean not null default false,
  created_at timestamptz not null default now(),
  read_at timestamptz default null
);
create index notifications_user_created_idx on public.notifications (user_id, created_at desc);
create index notifications_unread_idx on public.notifications (user_id) where not is_read;
create index notifications_from_user_idx on public.notifications (from_user_id);

-- Like counts are the server's; creator and creation time stay as written.
create function private.boards_before_write() returns trigger
language plpgsql set search_path = '' as $$
begin
  if tg_op = 'INSERT' then
    new.like_count := 0;
  else
    new.creator_id := old.creator_id;
    new.created_at := old.created_at;
    new.like_count := (select count(*) from public.like_boards l where l.board_id = new.id);
  end if;
  return new;
end $$;
create trigger boards_before_write before insert or update on public.boards
  for each row execute function private.boards_before_write();

-- The touch re-runs the recount above after the row lock, so concurrent likes all count.
create function private.like_boards_recount() returns trigger
language plpgsql security definer set search_path = '' as $$
declare
  target uuid := case when tg_op = 'DELETE' then old.board_id else new.board_id end;
begin
  update public.boards set like_count = like_count where id = target;
  return null;
end $$;
create trigger like_boards_recount after insert or delete on public.like_boards
  for each row execute function private.like_boards_recount();

-- A reply names a comment of the same post.
create function private.comments_check_parent() returns trigger
language plpgsql set search_path = '' as $$
begin
  if new.parent_id is not null and not exists (
      select 1 from public.comments c where c.id = new.parent_id and c.board_id = new.board_id) then
    raise exception 'parent comment belongs to another post' using errcode = '23503';
  end if;
  return new;
end $$;
create trigger comments_check_parent before insert on public.comments
  for each row execute function private.comments_check_parent();

-- The recipient comes from the target, so a notice cannot be aimed at an arbitrary user
-- and a replier never needs an anonymous writer's id.
create function private.notifications_set_recipient() returns trigger
language plpgsql security definer set search_path = '' as $$
declare
  recipient uuid;
begin
  if new.type in ('merge_request', 'note_comment') and new.target_type = 'note' then
    select n.creator_id into recipient from public.notes n where n.id = new.target_id;
  elsif new.type = 'board_comment' and new.target_type = 'board' then
    select b.creator_id into recipient from public.boards b where b.id = new.target_id;
  elsif new.type = 'reply_comment' and new.target_type = 'note' then
    select c.creator_id into recipient from public.note_comments c
      where c.id = new.related_id and c.note_id = new.target_id;
  elsif new.type = 'reply_comment' and new.target_type = 'board' then
    select c.creator_id into recipient from public.comments c
      where c.id = new.related_id and c.board_id = new.target_id;
  end if;
  if recipient is null then
    raise exception 'notice target not found' using errcode = '42501';
  end if;
  new.user_id := recipient;
  return new;
end $$;
create trigger notifications_set_recipient before insert on public.notifications
  for each row execute function private.notifications_set_recipient();

alter table public.boards enable row level security;
alter table public.comments enable row level security;
alter table public.like_boards enable row level security;
alter table public.like_comments enable row level security;
alter table public.notifications enable row level security;

create policy boards_read on public.boards for select to authenticated using (true);
create policy boards_insert on public.boards for insert to authenticated with check (creator_id = auth.uid());
create policy boards_update on public.boards for update to authenticated
  using (creator_id = auth.uid()) with check (creator_id = auth.uid());
create policy boards_delete on public.boards for delete to authenticated using (creator_id = auth.uid());

create policy comments_read on public.comments for select to authenticated using (true);
create policy comments_insert on public.comments for insert to authenticated with check (creator_id = auth.uid());
create policy comments_delete on public.comments for delete to authenticated using (creator_id = auth.uid());

create policy like_boards_read on public.like_boards for select to authenticated using (true);
create policy like_boards_insert on public.like_boards for insert to authenticated with check (user_id = auth.uid());
create policy like_boards_delete on public.like_boards for delete to authenticated using (user_id = auth.uid());

create policy like_comments_read on public.like_comments for select to authenticated using (user_id = auth.uid());
create policy like_comments_insert on public.like_comments for insert to authenticated
  with check (user_id = auth.uid());
create policy like_comments_delete on public.like_comments for delete to authenticated
  using (user_id = auth.uid());

create policy notifications_read on public.notifications for select to authenticated using (user_id = auth.uid());
create policy notifications_insert on public.notifications for insert to authenticated with check (
  from_user_id = auth.uid()
  and user_id <> auth.uid()
  and is_read = false and read_at is null
  and type in ('board_comment', 'reply_comment', 'note_comment', 'merge_request')
  and target_type in ('board', 'note')
  and (target_type = 'board' or exists (select 1 from public.notes n where n.id = target_id)));
create policy notifications_update on public.notifications for update to authenticated
  using (user_id = auth.uid()) with check (user_id = auth.uid());
create policy notifications_delete on public.notifications for delete to authenticated using (user_id = auth.uid());

-- Posts and comments as clients read them. These views run with their owner's rights so that
-- they can read creator_id; every signed-in user may read every row anyway.
create view public.board_posts as
  select id, title, board_name, content,
         case when is_anonymous and creator_id is distinct from auth.uid() then ''
              else creator_id::text end as creator_id,
         created_at, updated_at, like_count, is_anonymous, anonymous_name
  from public.boards;

create view public.board_comments as
  select id, board_id,
         case when is_anonymous and creator_id is distinct from auth.uid() then ''
              else creator_id::text end as creator_id,
         is_anonymous, parent_id, content, created_at, anonymous_name
  from public.comments;

revoke all on table public.boards, public.comments, public.like_boards, public.like_comments,
  public.notifications, public.board_posts, public.board_comments from public, anon, authenticated;
grant select (id, title, board_name, content, created_at, updated_at, like_count, is_anonymous, anonymous_name)
  on table public.boards to authenticated;
grant insert (title, board_name, content, creator_id, created_at, updated_at, like_count, is_anonymous,
  anonymous_name) on table public.boards to authenticated;
grant update (title, board_name, content, creator_id, created_at, updated_at, like_count, is_anonymous,
  anonymous_name) on table public.boards to authenticated;
grant delete on table public.boards to authenticated;
grant select (id, board_id, is_anonymous, parent_id, content, created_at, anonymous_name)
  on table public.comments to authenticated;
grant insert, delete on table public.comments to authenticated;
grant select, insert, delete on table public.like_boards, public.like_comments to authenticated;
grant select (id, user_id, type, title, body, related_id, target_type, target_id, is_read, created_at, read_at)
  on table public.notifications to authenticated;
grant insert, delete on table public.notifications to authenticated;
grant update (is_read, read_at) on table public.notifications to authenticated;
grant select on table public.board_posts, public.board_comments to authenticated;
grant all on table public.boards, public.comments, public.like_boards, public.like_comments,
  public.notifications to service_role;
grant select on table public.board_posts, public.board_comments to service_role;

revoke all on function private.boards_before_write(), private.like_boards_recount(),
  private.comments_check_parent(), private.notifications_set_recipient() from public, anon, authenticated;
